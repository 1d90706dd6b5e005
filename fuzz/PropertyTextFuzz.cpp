// Property texts as a damaged or hand-edited store may hold them, applied to objects that publish
// every property kind: in the all-properties mode, or in the named mode to one property picked by
// the input. Whatever the text, nothing crashes, a class property only ever holds an object of
// its class, an event only a method of its own shape, every object can still be written out as
// text, and writing out and reading back settles after a few rounds. Values put straight into
// the fields, written out and read into fresh objects, are written out as the same text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/Controls.h"
#include "fuzz/FuzzCheck.h"
#include "numeric/DecimalSeparator.h"
#include "objects/Font.h"
#include "persist/PropertyText.h"
#include "tests/objects/Fixture.h"
#include "tests/support/FixtureForm.h"

namespace {

using namespace wortwise;
using namespace wortwise::fixture;
using fuzz::Fail;
using fuzz::Require;

// An event holds nothing, or the form's method of the event's own shape.
void RequireEvent(const TMethod& event, TFixtureForm& form, TMethodCode fitting, const char* what) {
  Require(event == TMethod{} || event == TMethod{fitting, &form}, what);
}

std::string TextOf(TObject& object) {
  try {
    return PropertyToText(&object, nullptr);
  } catch (const std::exception& e) {
    Fail("every object can be written out", e.what());
  }
}

// Reading an object's own text back changes what is written out for a round or two at most:
// texts are trimmed and cut, numbers narrowed to their storage, and a set element whose name
// lies inside another's is found in it. Then the text stays.
void RequireSettles(TObject& object, const char* what) {
  std::string text = TextOf(object);
  for (int round = 0; round < 3; ++round) {
    TextToProperty(&object, nullptr, text);
    const std::string again = TextOf(object);
    if (again == text) return;
    text = again;
  }
  Fail(what, text);
}

// The reading against the writing, from values put straight into the fields (not through the
// reading): every ordinal in its type's range, every set of elements. Read into fresh values,
// the text written out is written out again.
void RequireFreshReadsBack(const std::uint8_t* data, std::size_t size) {
  std::uint8_t b[12] = {};
  std::memcpy(b, data, std::min(size, sizeof b));
  TFixtureValues source;
  source.int8 = static_cast<std::int8_t>(b[0]);
  source.uint8 = b[1];
  source.int16 = static_cast<std::int16_t>(b[2] << 8 | b[3]);
  source.int32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[4]) << 24 | b[5]);
  source.letter = static_cast<std::uint8_t>('A' + b[6] % 26);  // blanks and '|' are cut
  source.step = static_cast<std::uint8_t>(b[7] % 5);
  source.rest = static_cast<std::uint8_t>(1 + b[8] % 3);
  source.ready = b[9] & 1;
  // msMash is found inside msMashOut, so a set with the second holds the first too.
  const auto sets = [](std::uint8_t bits) {
    return static_cast<std::uint8_t>(bits & (1 << msMashOut) ? bits | 1 << msMash : bits);
  };
  source.steps = sets(b[10] & 0x1F);
  source.rests = sets(b[11] & 0x0E);
  source.dbl = static_cast<std::int8_t>(b[0]) / 4.0;
  const std::string text = TextOf(source);
  TFixtureValues fresh;
  TextToProperty(&fresh, nullptr, text);
  Require(TextOf(fresh) == text, "values written out read back into fresh values",
          text + " became " + TextOf(fresh));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitFloatingPoint();
  SetDecimalSeparator('.');
  return 0;
}

// Byte 0 picks the object (the fixture, the edit box, the form), byte 1 the mode: 0 for all
// properties, n for the named mode on the property at n - 1 of the object's list, counted round.
// The rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  TFixtureForm form;
  TFixture fixture;
  fixture.part = form.part1;
  CurrentForm = &form;

  TObject* const targets[] = {&fixture, form.edit, &form};
  TObject& target = *targets[data[0] % 3];
  const std::vector<const TPropInfo*> list = GetPropList(target.ClassType());
  const TPropInfo* property = data[1] == 0 ? nullptr : list[(data[1] - 1u) % list.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  TextToProperty(&target, property, text);

  Require(fixture.detail == fixture.owned_detail.get(),
          "the nested object is still the fixture's own: no component is of its class");
  Require(fixture.part == form.part1 || fixture.part == form.part2,
          "a component property holds a component of its class");
  RequireEvent(fixture.on_brew, form, ToMethodCode(&TFixtureForm::Brew), "OnBrew fits its event");
  RequireEvent(form.edit->OnChange, form, ToMethodCode(&TFixtureForm::Brew), "OnChange fits");
  RequireEvent(form.OnCreate, form, ToMethodCode(&TFixtureForm::Brew), "OnCreate fits");
  RequireEvent(form.OnClose, form, ToMethodCode(&TFixtureForm::Closing), "OnClose fits");

  TextOf(fixture);
  TextOf(*form.edit);
  TextOf(form);
  RequireSettles(*fixture.detail, "the values' text settles");
  RequireSettles(form.edit->Font(), "the font's text settles");
  CurrentForm = nullptr;
  RequireFreshReadsBack(data + 2, size - 2);
  return 0;
}
