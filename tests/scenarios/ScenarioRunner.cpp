/*
 * Runs one scripted scenario against the real main form through a window driver and compares
 * everything observable with what the scenario expects. RunScenario prepares the store and the
 * decimal separator before the form exists, opens the form, wraps its change events for counting,
 * then plays the steps and checks the boxes after each one. The collected focus moves, copies,
 * sizes, errors and change counts are compared afterwards. What the form has left in the store is
 * read only once window and form are destroyed. The remaining functions supply these checks, the
 * failure texts and the test names.
 */
#include "tests/scenarios/ScenarioRunner.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "controls/Application.h"
#include "numeric/DecimalSeparator.h"
#include "registry/Registry.h"
#include "tests/support/RememberedItems.h"

namespace wortwise::scenarios {
namespace {

constexpr const char* kFiguresKey = "Software\\Quorvik\\Wortwise";

// The reference points into the list that RememberedItems returns. An unknown box throws, so a
// misspelt name in a scenario ends the test instead of passing unnoticed.
const testing::RememberedItem& ItemOf(const std::string& box) {
  for (const testing::RememberedItem& item : testing::RememberedItems()) {
    if (item.box == box) return item;
  }
  throw std::invalid_argument("the window remembers no box " + box);
}

// Every change event a box runs is counted on its way to the form's handler.
struct TChangeLog {
  // The handlers as they were before CountChange took their place, keyed by the box that sends the
  // event.
  std::map<const TObject*, TMethod> handlers;
  // Keyed by box name. A box whose event never ran has no entry, which is not equal to an entry of
  // 0 when the maps are compared.
  std::map<std::string, int> runs;
};
// Set only while RunScenario plays its steps. While it is null, CountChange neither counts a
// change nor passes it on.
TChangeLog* g_log = nullptr;

// Counts before calling the saved handler, so a run is recorded even if that handler throws. The
// lookup with at() relies on RunScenario saving a box's handler before installing this one.
void CountChange(TObject*, TObject* sender) {
  auto* edit = dynamic_cast<TEdit*>(sender);
  if (g_log == nullptr || edit == nullptr) return;
  ++g_log->runs[edit->Name()];
  CallNotify(g_log->handlers.at(sender), sender);
}

void CloseRefuses(TObject*, TObject*, TCloseAction& action) { action = caNone; }
void CloseFails(TObject*, TObject*, TCloseAction&) { throw std::runtime_error("Cannot save"); }

// The pointers are borrowed: the boxes stay with the form and must not be used after it is reset.
std::vector<TEdit*> Boxes(TFormWortwiseMain& form) {
  std::vector<TEdit*> boxes;
  for (int i = 0; i < form.ComponentCount(); ++i) {
    if (auto* edit = dynamic_cast<TEdit*>(form.Component(i))) boxes.push_back(edit);
  }
  return boxes;
}

// A text as a failure shows it: a long one by its length and its head.
std::string Quoted(const std::string& text) {
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return "'" + text + "'";
  return std::to_string(text.size()) + " characters, '" + text.substr(0, kShown) + "...'";
}

// Records a failure without stopping, so one run can report several wrong texts.
void ExpectText(const std::string& actual, const std::string& expected, const std::string& what) {
  if (actual != expected) {
    ADD_FAILURE() << what << ": " << Quoted(actual) << ", not " << Quoted(expected);
  }
}

// The gap that must never open: a box showing other than its model holds.
void CheckEveryBoxShowsItsModel(TFormWortwiseMain& form, TWindowDriver& driver) {
  for (TEdit* edit : Boxes(form)) {
    ExpectText(driver.Shown(edit->Name()), edit->Text(), edit->Name() + " shows its model's text");
  }
}

// A figure whose head has scrolled out of sight reads as another figure: every box without the
// focus shows its text from the first character.
void CheckEveryOtherBoxShowsItsStart(TFormWortwiseMain& form, TWindowDriver& driver) {
  const std::string focused = driver.Focused();
  for (TEdit* edit : Boxes(form)) {
    // The focused box is exempt, since its caret may rightly have scrolled the text along.
    if (edit->Name() == focused) continue;
    EXPECT_TRUE(driver.ShowsFromStart(edit->Name()))
        << edit->Name() << " shows " << Quoted(edit->Text()) << " from further on";
  }
}

// The store's values of the window's boxes taken away.
void ForgetRememberedFigures() {
  TRegistry registry;
  registry.SetRootKey(RegistryRoot::CurrentUser);
  registry.DeleteKey(std::string("\\") + kFiguresKey);
  ASSERT_FALSE(registry.KeyExists(std::string("\\") + kFiguresKey));
}

// What the store holds once the window has gone.
void CheckRemembered(const std::vector<BoxText>& remembered) {
  TRegistry registry;
  for (const BoxText& expected : remembered) {
    const testing::RememberedItem& item = ItemOf(expected.box);
    // The false keeps a missing key from being created, so a figure that was never saved fails
    // here.
    ASSERT_TRUE(registry.OpenKey("\\" + item.key, false)) << item.key;
    const std::optional<RegistryValue> value = registry.ReadValue(item.name);
    ASSERT_TRUE(value.has_value()) << expected.box;
    EXPECT_EQ(value->type, RegistryType::String) << expected.box;
    ExpectText(value->data, expected.text, expected.box + " in the store");
  }
}

std::string Describe(const Step& step) {
  // Indexed by the numeric value of step.act, so the names must stay in the order of Act's
  // enumerators, and a new act needs its name at the matching place.
  static const char* const kNames[] = {"type over",
                                       "type",
                                       "select",
                                       "paste",
                                       "undo",
                                       "delete",
                                       "backspace",
                                       "cut",
                                       "copy",
                                       "tab",
                                       "shift+tab",
                                       "assign",
                                       "write from outside",
                                       "settings change",
                                       "close",
                                       "end of the session",
                                       "end of the session at the next error",
                                       "resize"};
  std::string text = kNames[static_cast<int>(step.act)];
  if (!step.box.empty()) text += " " + step.box;
  if (!step.text.empty()) text += " '" + step.text.substr(0, 40) + "'";
  return text;
}

}  // namespace

void RunScenario(const Scenario& scenario, TWindowDriver& driver) {
  // Adds this note to every failure reported until the function returns.
  const ::testing::ScopedTrace differs(__FILE__, __LINE__,
                                       scenario.differs.empty()
                                           ? "the same on every platform"
                                           : "may differ by platform: " + scenario.differs);
  ForgetRememberedFigures();
  {
    TRegistry registry;
    // Each value is written with the type the scenario gives, so a row can also store something
    // other than a string.
    for (const Stored& stored : scenario.stored) {
      const testing::RememberedItem& item = ItemOf(stored.box);
      ASSERT_TRUE(registry.OpenKey("\\" + item.key, true)) << item.key;
      registry.WriteValue(item.name, stored.type, stored.data);
    }
    ASSERT_TRUE(registry.Commit());
  }

  // Set before the form is constructed, so the form never works with the previous test's
  // separator.
  SetDecimalSeparator(scenario.separator);
  driver.ForgetErrors();
  auto form = std::make_unique<TFormWortwiseMain>(nullptr);
  switch (scenario.close_handler) {
    case CloseHandler::kFormsOwn:
      break;
    case CloseHandler::kRefuses:
      form->OnClose = TMethod{ToMethodCode(&CloseRefuses), form.get()};
      break;
    case CloseHandler::kFails:
      form->OnClose = TMethod{ToMethodCode(&CloseFails), form.get()};
      break;
  }
  driver.Open(*form);

  TChangeLog log;
  // Done after Open, so changes made while the window opens are not counted. Boxes without a
  // handler are left alone and never appear in the counts.
  for (TEdit* edit : Boxes(*form)) {
    if (!edit->OnChange.Assigned()) continue;
    log.handlers[edit] = edit->OnChange;
    edit->OnChange = TMethod{ToMethodCode(&CountChange), form.get()};
  }
  g_log = &log;

  CheckEveryBoxShowsItsModel(*form, driver);
  std::vector<std::string> focused, copied;
  std::vector<Size> sizes;
  for (const Step& step : scenario.steps) {
    SCOPED_TRACE(Describe(step));
    switch (step.act) {
      case Act::kTypeOver:
        driver.Focus(step.box);
        driver.Select(0, -1);
        driver.Type(step.text);
        break;
      case Act::kType:
        // Goes to whichever box has the focus and selection from the steps before.
        driver.Type(step.text);
        break;
      case Act::kSelect:
        driver.Focus(step.box);
        driver.Select(step.from, step.to);
        break;
      case Act::kPaste:
        driver.SetClipboard(step.text);
        driver.Key(step.act);
        break;
      case Act::kUndo:
      case Act::kDelete:
      case Act::kBackspace:
      case Act::kCut:
        driver.Key(step.act);
        break;
      case Act::kCopy:
        // A marker put in first: if the copy leaves the clipboard alone, the marker is recorded
        // rather than an older text that might look right.
        driver.SetClipboard("(not copied)");
        driver.Key(step.act);
        copied.push_back(driver.Clipboard());
        break;
      case Act::kTab:
      case Act::kShiftTab:
        driver.Key(step.act);
        focused.push_back(driver.Focused());
        break;
      case Act::kAssign:
        dynamic_cast<TEdit&>(*form->FindComponent(step.box)).SetText(step.text);
        break;
      case Act::kWriteFromOutside:
        driver.WriteFromOutside(step.box, step.text);
        break;
      case Act::kSettingsChange:
        driver.SettingsChange();
        break;
      case Act::kClose:
        driver.Close();
        break;
      case Act::kEndSession:
        driver.EndSession();
        break;
      case Act::kEndSessionAtNextError:
        driver.WhileNextErrorIsUp([&driver] { driver.EndSession(); });
        break;
      case Act::kResize: {
        // For this act, from and to are a width and a height in layout pixels, not the ends of a
        // selection.
        driver.Resize(driver.Scaled(step.from), driver.Scaled(step.to));
        const Size size = driver.OuterSize();
        // Back in pixels of the layout, where the scaled size rounds to it.
        auto layout = [&driver](int pixels) {
          // The division rounds down, so the loop climbs to the first layout size that scales to
          // at least the measured one. If 96 scales to 144, 151 pixels give 151 * 96 / 144 = 100;
          // that scales back to 150, so the result is 101.
          int v = pixels * 96 / driver.Scaled(96);
          while (driver.Scaled(v) < pixels) ++v;
          return v;
        };
        sizes.push_back({layout(size.width), layout(size.height)});
        break;
      }
    }
    // Once closed there is no window to compare. A close that was refused leaves it open, and the
    // checks still run.
    if (!driver.Closed()) {
      CheckEveryBoxShowsItsModel(*form, driver);
      CheckEveryOtherBoxShowsItsStart(*form, driver);
    }
  }
  g_log = nullptr;

  for (const BoxText& expected : scenario.shown) {
    ExpectText(dynamic_cast<TEdit&>(*form->FindComponent(expected.box)).Text(), expected.text,
               expected.box);
  }
  std::vector<std::string> errors;
  for (const SeenError& seen : driver.Errors()) {
    EXPECT_EQ(seen.caption, kErrorCaption) << seen.text;
    errors.push_back(seen.text);
  }
  EXPECT_EQ(errors, scenario.errors);
  // Without a list the counts are not checked. An empty list demands that no counted event ran.
  if (scenario.fired) {
    std::map<std::string, int> expected;
    // Boxes missing from the list must not have run at all, because the whole maps are compared.
    for (const Fired& fired : *scenario.fired) expected[fired.box] = fired.times;
    EXPECT_EQ(log.runs, expected);
  }
  EXPECT_EQ(focused, scenario.focused);
  EXPECT_EQ(copied, scenario.copied);
  EXPECT_EQ(sizes, scenario.sizes);
  for (const std::string& box : scenario.cued) {
    EXPECT_TRUE(driver.ShowsMoreCue(box)) << box << " says nothing of its figure's rest";
  }
  for (const std::string& box : scenario.uncued) {
    EXPECT_FALSE(driver.ShowsMoreCue(box)) << box << " shows its whole figure, yet a cue";
  }
  for (const std::vector<std::string>& column : scenario.columns) {
    for (const std::string& control : column) {
      // The first control is the reference for its column. An empty column never reaches front().
      EXPECT_EQ(driver.Column(control), driver.Column(column.front()))
          << control << " out of line with " << column.front();
    }
  }
  EXPECT_EQ(driver.Closed(), scenario.closed);

  // The window goes before the form it was opened on, and both go before the store is read, so
  // anything saved on the way out is included.
  driver.Destroy();
  form.reset();
  // The separator outlives this run, so it is put back for the next test.
  SetDecimalSeparator('.');
  CheckRemembered(scenario.remembered);
  // The suite's next test starts from no stored figures, not from this row's.
  ForgetRememberedFigures();
}

// GoogleTest finds this by argument lookup and prints the scenario's description instead of its
// raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.what; }

// GoogleTest accepts only letters, digits and underscores in parameterised names, so other
// characters are dropped and the next letter is capitalised: "paste, then undo" becomes
// "PasteThenUndo". Names must also be unique, so two descriptions may not differ in punctuation
// alone.
std::string ScenarioName(const Scenario& scenario) {
  std::string name;
  bool upper = true;
  for (char c : scenario.what) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      upper = true;
      continue;
    }
    name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return name;
}

}  // namespace wortwise::scenarios
