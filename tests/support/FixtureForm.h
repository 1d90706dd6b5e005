#pragma once

// The form the property text is tried on, by the property tests and the property text fuzz
// harness: it publishes one method of each event shape and owns two parts of the fixture's
// class, a component of another class and an edit box.

#include "controls/Controls.h"
#include "tests/objects/Fixture.h"

namespace wortwise::fixture {

class TFixtureForm : public TForm {
 public:
  TFixtureForm() : TForm(nullptr) {
    SetName("FixtureForm");
    part1 = new TFixturePart(this);
    part1->SetName("Part1");
    part2 = new TFixturePart(this);
    part2->SetName("Part2");
    other = new TComponent(this);
    other->SetName("Other");
    edit = new TEdit(this);
    edit->SetName("Edit1");
    edit->SetParent(this);
  }
  static const TClass& StaticClass() {
    static const TMethodEntry kMethods[] = {PublishedMethod("Brew", &TFixtureForm::Brew),
                                            PublishedMethod("Closing", &TFixtureForm::Closing)};
    static const TClass kClass("TFixtureForm", &TForm::StaticClass(), {}, kMethods);
    return kClass;
  }
  const TClass& ClassType() const override { return StaticClass(); }

  static void Brew(TObject*, TObject*) {}
  static void Closing(TObject*, TObject*, TCloseAction&) {}

  TFixturePart* part1;
  TFixturePart* part2;
  TComponent* other;
  TEdit* edit;
};

}  // namespace wortwise::fixture
