/*
 * Builds the table of scenarios that a window test runs: each row says what the store holds at the
 * start, what is done to the window and what must then be seen. WindowScenarios hands out the
 * table, which MakeScenarios fills on the first call by appending one row after another. The
 * constants above the rows hold the first run's figures, the Tab order, the boxes too narrow for
 * their figure and the columns, so that several rows can share them. They are built at start-up,
 * so the first call has to come after this file's own static objects exist. A row carries only
 * data and touches no window itself.
 */
#include "tests/scenarios/WindowScenarios.h"

#include <algorithm>

#include "tests/support/StoreEncoding.h"

// A row names only what it needs; every other field keeps its default. GCC 12 warns of each field
// a designated initializer leaves out, as if it were a positional one.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace wortwise::scenarios {
namespace {

// The results of a first run, with every figure at its default.
const std::vector<BoxText> kFirstRunResults = {
    {"EditBU1", "21.2103204316518"}, {"EditTotalBU", "63.4655667765256"},
    {"EditTotalGrain", "21.5"},      {"EditEfficiency", "57.9770693922995"},
    {"EditABV", "6.60582021096474"},
};

// Every box, in the order Tab walks them from the first.
const std::vector<std::string> kTabOrder = {"EditHopBoilTime1",
                                            "EditHopQuantity1",
                                            "EditHopPercentAA1",
                                            "EditBU1",
                                            "EditHopBoilTime2",
                                            "EditHopQuantity2",
                                            "EditHopPercentAA2",
                                            "EditBU2",
                                            "EditHopBoilTime3",
                                            "EditHopQuantity3",
                                            "EditHopPercentAA3",
                                            "EditBU3",
                                            "EditHopBoilTime4",
                                            "EditHopQuantity4",
                                            "EditHopPercentAA4",
                                            "EditBU4",
                                            "EditTotalBU",
                                            "EditGrain1",
                                            "EditGrain2",
                                            "EditGrain3",
                                            "EditGrain4",
                                            "EditTotalGrain",
                                            "EditOG",
                                            "EditVol",
                                            "EditExtractWeight",
                                            "EditEfficiency",
                                            "EditTG",
                                            "EditABW",
                                            "EditABV"};

// The boxes whose first-run figure is longer than the layout's box has room for, and the others.
const std::vector<std::string> kCutShort = {"EditBU1",        "EditBU2",     "EditBU3",
                                            "EditBU4",        "EditTotalBU", "EditExtractWeight",
                                            "EditEfficiency", "EditABW",     "EditABV"};
// Takes kCutShort out of kTabOrder and keeps the Tab order: 29 boxes less 9 leaves 20. Because it
// is worked out, a box added to kTabOrder is expected to show its figure whole unless it is also
// added to kCutShort. A name there that matches no box in kTabOrder removes nothing, and the box
// that was meant ends up in this list.
std::vector<std::string> Whole() {
  std::vector<std::string> whole;
  for (const std::string& box : kTabOrder) {
    if (std::find(kCutShort.begin(), kCutShort.end(), box) == kCutShort.end()) {
      whole.push_back(box);
    }
  }
  return whole;
}

// The layout's columns of boxes, each with the boxes and frames that stand in it.
const std::vector<std::vector<std::string>> kColumns = {
    {"EditHopBoilTime1", "EditHopBoilTime2", "EditHopBoilTime3", "EditHopBoilTime4"},
    {"EditHopQuantity1", "EditHopQuantity2", "EditHopQuantity3", "EditHopQuantity4"},
    {"EditHopPercentAA1", "EditHopPercentAA2", "EditHopPercentAA3", "EditHopPercentAA4"},
    {"EditBU1", "EditBU2", "EditBU3", "EditBU4", "EditTotalBU"},
    {"EditOG", "EditExtractWeight"},
    {"EditVol", "EditEfficiency"},
    {"GroupBox3", "GroupBox4", "GroupBox5"},
};

// Puts the text between the quotes unchanged, with no trimming or escaping, since rows compare the
// whole message. An empty text gives '' with nothing between the quotes.
std::string NotAFloat(const std::string& text) {
  return "'" + text + "' is not a valid floating point value.";
}

// Repeats one Tab step with its other fields at their defaults. As there are 29 boxes, Tabs(29) is
// one full lap, back to the box it began in.
std::vector<Step> Tabs(int count) { return std::vector<Step>(count, Step{Act::kTab}); }

// Fields must be named in the order Scenario declares them, or the row does not compile. Leaving
// out `fired` is not the same as giving an empty list: the empty list demands that no change event
// ran, while several rows leave it out although their typing does run events. `errors` has no such
// third state, so a row without it expects no error box.
std::vector<Scenario> MakeScenarios() {
  // The two bytes are the UTF-8 form of é. It is converted once and the result used for the stored
  // value, the typed text and the expected messages, so that they are compared in the same
  // encoding.
  const std::string e_acute = testing::InStoreEncoding("\xC3\xA9");
  // A one and 39999 zeros make 40000 characters, a well-formed number far too large for a floating
  // point value.
  const std::string long_volume = "1" + std::string(39999, '0');
  const std::string longest_name = std::string(32767, '9');
  std::vector<Scenario> rows;

  // ---- Typing, and the change-event rule.
  rows.push_back({
      .what = "typing an original gravity key by key updates every result",
      .steps = {{Act::kTypeOver, "EditOG", "1.055"}, {Act::kClose}},
      .shown = {{"EditOG", "1.055"},
                {"EditBU1", "20.2783110142627"},
                {"EditTotalBU", "60.6768061773036"},
                {"EditTotalGrain", "21.5"},
                {"EditExtractWeight", "13.719341498494"},
                {"EditEfficiency", "63.8108906906699"},
                {"EditABW", "5.91301159060095"},
                {"EditABV", "7.45039460415719"}},
      // "1" and "1." are the same gravity, and "1.0" as good as: the efficiency changes thrice.
      .fired = std::vector<Fired>{{"EditOG", 5}, {"EditEfficiency", 3}},
      .closed = true,
      .remembered = {{"EditOG", "1.055"}, {"EditVol", "11.5"}, {"EditHopBoilTime3", "30"}},
  });
  // Seven events: the first assignment gives one, the second brings the same text and gives none,
  // and each typing of 1.1 gives three, one a key. The second typing counts in full although it
  // ends in the same text, because its first key already turns 1.1 into 1.
  rows.push_back({
      .what = "a code assignment fires only for a new text, each typed key fires",
      .steps = {{Act::kAssign, "EditTG", "1.011"},
                {Act::kAssign, "EditTG", "1.011"},
                {Act::kTypeOver, "EditTG", "1.1"},
                {Act::kTypeOver, "EditTG", "1.1"}},
      .shown = {{"EditTG", "1.1"}},
      .fired = std::vector<Fired>{{"EditTG", 7}},
  });
  // The second 1.060 changes nothing and so adds no event. The one event of EditEfficiency comes
  // from the recalculation after the new gravity; the 99 written to it must add none.
  rows.push_back({
      .what = "another program writes an input box, a result box keeps its figure",
      .steps = {{Act::kWriteFromOutside, "EditOG", "1.060"},
                {Act::kWriteFromOutside, "EditOG", "1.060"},
                {Act::kWriteFromOutside, "EditABV", "99"},
                {Act::kWriteFromOutside, "EditEfficiency", "99"}},
      .shown = {{"EditOG", "1.060"}},
      .fired = std::vector<Fired>{{"EditOG", 1}, {"EditEfficiency", 1}},
  });

  // ---- Every error a box can reach, each in a box captioned as the program.
  rows.push_back({
      .what = "a text that is no number, typed key by key",
      .steps = {{Act::kTypeOver, "EditHopQuantity1", "abc"}},
      .shown = {{"EditHopQuantity1", "abc"}, {"EditBU1", "21.2103204316518"}},
      .errors = {NotAFloat("a"), NotAFloat("ab"), NotAFloat("abc")},
  });
  // The paste arrives as one change and brings one error, where typing brings one for each key. A
  // message box that took its text as rich text would swallow the <b> tags, and one that took & as
  // a shortcut mark would lose ampersands. The 3 typed afterwards is a number, so no second error
  // may follow.
  rows.push_back({
      .what = "a text that is no number, pasted, with markup and ampersands shown as typed",
      .steps = {{Act::kSelect, "EditHopQuantity1"},
                {Act::kPaste, "", "<b>&2&&</b>"},
                {Act::kTypeOver, "EditHopQuantity1", "3"}},
      .shown = {{"EditHopQuantity1", "3"}},
      .errors = {NotAFloat("<b>&2&&</b>")},
  });
  // Three keys but two errors: 9 alone is a whole number, and the point already spoils it.
  rows.push_back({
      .what = "a boil time that is no whole number",
      .steps = {{Act::kTypeOver, "EditHopBoilTime1", "9.5"}},
      .errors = {"'9.' is not a valid integer value.", "'9.5' is not a valid integer value."},
  });
  // The select step gives no range, so its defaults 0 and -1 take the whole text and one Delete
  // empties the box. Empty is not read as zero; it is an error like any other text that is no
  // number.
  rows.push_back({
      .what = "an emptied box",
      .steps = {{Act::kSelect, "EditGrain1"}, {Act::kDelete}},
      .shown = {{"EditGrain1", ""}},
      .errors = {NotAFloat("")},
  });
  // EditABW is first given a text that no calculation yields, so the figure found there at the end
  // proves that it was written in spite of the failed division. The volume fires once, as the
  // single key 0 replaces the whole selected text.
  rows.push_back({
      .what = "a zero volume shows the division by zero and still writes the alcohol",
      .steps = {{Act::kAssign, "EditABW", "stale"}, {Act::kTypeOver, "EditVol", "0"}},
      .shown = {{"EditEfficiency", "0"}, {"EditABW", "5.24271445314662"}},
      .errors = {"Floating point division by zero."},
      .fired = std::vector<Fired>{{"EditVol", 1}, {"EditEfficiency", 1}},
  });
  // There are no steps: the error must come from the calculation made with the stored values. Zero
  // divided by zero is an invalid operation, while a figure other than zero divided by zero, as in
  // the row before, is a division by zero.
  rows.push_back({
      .what = "no hops in no volume is an invalid operation",
      .stored = {{"EditVol", RegistryType::String, "0"},
                 {"EditHopQuantity1", RegistryType::String, "0"}},
      .errors = {"Invalid floating point operation."},
  });
  // The keys make 1, 1e, 1e3 and 1e39, and only the last may bring an error, so the unfinished 1e
  // has to pass as a number. The six byte real ends at about 1.7e38, which puts 1e39 just out of
  // its range.
  rows.push_back({
      .what = "a figure beyond the six byte real is an overflow",
      .steps = {{Act::kTypeOver, "EditHopQuantity2", "1e39"}},
      .errors = {"Floating point overflow."},
  });

  // ---- What the store brings at the start.
  rows.push_back({
      .what = "values of another type and empty values",
      .stored = {{"EditVol", RegistryType::DWord, std::string("\x0c\0\0\0", 4)},
                 {"EditGrain2", RegistryType::Binary, "2"},
                 {"EditTG", RegistryType::String, ""}},
      // A value that cannot be read as text leaves the box with the text the layout gave it.
      .shown = {{"EditVol", "11.5"}, {"EditGrain2", "1"}, {"EditTG", ""}},
      .errors = {NotAFloat("")},
  });
  // The error expected is the one about the length of the formatted message, not NotAFloat with
  // the text in it. It comes once, at the start; typing replaces the whole text with its first
  // key, so nothing further is reported.
  rows.push_back({
      .what = "a stored text of 32767 characters",
      .stored = {{"EditTG", RegistryType::String, longest_name}},
      .steps = {{Act::kTypeOver, "EditTG", "1.010"}, {Act::kClose}},
      .shown = {{"EditTG", "1.010"}},
      .errors = {"Format result longer than 4096 characters."},
      .closed = true,
      .remembered = {{"EditTG", "1.010"}},
  });
  // Selecting 0 to 0 only sets the caret, but it is a step, and the window is compared with the
  // model after each step. Without it the long text would be gone before that comparison. The
  // first-run total at the end shows that the results recover once the volume is 11.5 again.
  rows.push_back({
      .what = "a stored volume of 40000 characters shows whole and takes typing",
      .stored = {{"EditVol", RegistryType::String, long_volume}},
      .steps = {{Act::kSelect, "EditVol", "", 0, 0},
                {Act::kTypeOver, "EditVol", "11.5"},
                {Act::kClose}},
      .shown = {{"EditVol", "11.5"}, {"EditTotalBU", "63.4655667765256"}},
      .errors = {"Format result longer than 4096 characters."},
      .closed = true,
      .remembered = {{"EditVol", "11.5"}},
  });
  // One error is for the stored letter at the start and one for the typed letter, which is a
  // single key stroke. Both boxes must still be saved with the letter intact.
  rows.push_back({
      .what = "a letter beyond ASCII, stored and typed",
      .stored = {{"EditGrain4", RegistryType::String, e_acute}},
      .steps = {{Act::kTypeOver, "EditTG", e_acute}, {Act::kClose}},
      .shown = {{"EditGrain4", e_acute}, {"EditTG", e_acute}},
      .errors = {NotAFloat(e_acute), NotAFloat(e_acute)},
      .closed = true,
      .remembered = {{"EditGrain4", e_acute}, {"EditTG", e_acute}},
  });

  // ---- Result boxes: read, select and copy, never change.
  rows.push_back({
      .what = "a result box ignores typing, deleting, pasting and cutting but copies",
      .steps = {{Act::kSelect, "EditEfficiency"},
                {Act::kType, "", "9"},
                {Act::kBackspace},
                {Act::kDelete},
                {Act::kPaste, "", "7"},
                {Act::kCut},
                {Act::kCopy},
                {Act::kSelect, "EditBU1", "", 3, 7},
                {Act::kCopy}},
      .shown = kFirstRunResults,
      .fired = std::vector<Fired>{},
      .copied = {"57.9770693922995", "2103"},
  });

  // ---- Pastes, undo, the keyboard.
  rows.push_back({
      .what = "a paste keeps what comes before its first line break",
      .steps = {{Act::kSelect, "EditOG"},
                {Act::kPaste, "", "1.055\r\n1.060"},
                {Act::kSelect, "EditVol", "", 2, 2},
                {Act::kPaste, "", "2\r3"},
                {Act::kSelect, "EditTG"},
                {Act::kPaste, "", "1.011\n"},
                {Act::kClose}},
      .shown = {{"EditOG", "1.055"}, {"EditVol", "112.5"}, {"EditTG", "1.011"}},
      .closed = true,
      .remembered = {{"EditOG", "1.055"}, {"EditVol", "112.5"}, {"EditTG", "1.011"}},
  });
  // The paste and its undo are two events of EditOG. In EditVol, 11.5 becomes 11. by Backspace at
  // the end and then 1. by Delete at the start, two more. Each of the four changes moves the
  // efficiency, hence its 4.
  rows.push_back({
      .what = "undo takes a paste back, delete and backspace take a character",
      .steps = {{Act::kSelect, "EditOG"},
                {Act::kPaste, "", "1.060"},
                {Act::kUndo},
                {Act::kSelect, "EditVol", "", 4, 4},
                {Act::kBackspace},
                {Act::kSelect, "EditVol", "", 0, 0},
                {Act::kDelete}},
      .shown = {{"EditOG", "1.050"}, {"EditVol", "1."}},
      .fired = std::vector<Fired>{{"EditOG", 2}, {"EditVol", 2}, {"EditEfficiency", 4}},
  });
  rows.push_back({
      .what = "tab walks the layout's order and shift tab walks back",
      .steps =
          [] {
            // The 29th Tab goes from the last box back to the first, so the two Shift+Tabs that
            // follow test the step backwards across that same edge.
            std::vector<Step> steps = Tabs(29);
            steps.push_back({Act::kShiftTab});
            steps.push_back({Act::kShiftTab});
            return steps;
          }(),
      .focused =
          [] {
            // The list starts at the second box because the first has the focus before any key,
            // and an entry is the focus after a key. That gives 28 names, then the first box from
            // the 29th Tab, then the last and the last but one from Shift+Tab: 31 entries for 31
            // keys.
            std::vector<std::string> focused(kTabOrder.begin() + 1, kTabOrder.end());
            focused.insert(focused.end(), {"EditHopBoilTime1", "EditABV", "EditABW"});
            return focused;
          }(),
  });

  // ---- What a box shows of a figure too long for it, and a wider window.
  rows.push_back({
      .what = "after a tab pass every box shows its figure from the first digit, cut ones say so",
      .steps = Tabs(29),
      .focused =
          [] {
            // The same lap without the way back: 28 names and the first box again, 29 entries for
            // 29 Tabs.
            std::vector<std::string> focused(kTabOrder.begin() + 1, kTabOrder.end());
            focused.push_back(kTabOrder.front());
            return focused;
          }(),
      .cued = kCutShort,
      .uncued = Whole(),
  });
  // Typing leaves the caret behind the last character, so a box has to scroll back to its start
  // when Tab takes the focus away. EditVol has room for its first-run figure, so its cue here must
  // follow from the new text and not from a fixed list of boxes.
  rows.push_back({
      .what = "a long figure typed and left shows from its first digit and says more follows",
      .steps = {{Act::kTypeOver, "EditGrain1", "1e30"},
                {Act::kTab},
                {Act::kTypeOver, "EditVol", "11.5000000001"},
                {Act::kTab}},
      .shown = {{"EditGrain1", "1e30"}, {"EditVol", "11.5000000001"}},
      .focused = {"EditGrain2", "EditExtractWeight"},
      .cued = {"EditVol", "EditEfficiency"},
      .uncued = {"EditGrain2", "EditOG", "EditTG"},
  });
  // For a resize, `from` and `to` carry width and height, and the two empty strings only fill the
  // places of box and text. The cue must be gone from all 29 boxes.
  rows.push_back({
      .what = "twice as wide the window shows every first run figure whole, its columns in line",
      .steps = {{Act::kResize, "", "", 2 * 287, 434}},
      .sizes = {{2 * 287, 434}},
      .uncued = kTabOrder,
      .columns = kColumns,
  });
  // The first request is below the layout in both directions and must end at 287 x 434; the second
  // is allowed as asked. The extra height gives the boxes no more width, so the same nine are
  // still cut short.
  rows.push_back({
      .what = "the window is no smaller than its layout, and taller moves nothing",
      .steps = {{Act::kResize, "", "", 200, 250}, {Act::kResize, "", "", 287, 600}},
      .sizes = {{287, 434}, {287, 600}},
      .cued = kCutShort,
      .uncued = Whole(),
      .columns = kColumns,
  });

  // ---- The decimal separator.
  rows.push_back({
      .what = "a failed creation keeps the results never written until the separator is read again",
      .separator = ',',
      .steps = {{Act::kSettingsChange}, {Act::kTypeOver, "EditTG", "1.010"}},
      .shown = kFirstRunResults,
      .errors = {NotAFloat("11.5")},
  });

  // ---- The close, and the end of the session.
  rows.push_back({
      .what = "closing saves what was typed, numbers or not",
      .steps = {{Act::kTypeOver, "EditOG", "x"}, {Act::kClose}},
      .errors = {NotAFloat("x")},
      .closed = true,
      .remembered = {{"EditOG", "x"}, {"EditGrain2", "1.5"}},
  });
  // The expectation is in what is left out: `closed` stays false, so the window must still be
  // there after the close.
  rows.push_back({
      .what = "a close handler that refuses keeps the window",
      .close_handler = CloseHandler::kRefuses,
      .steps = {{Act::kClose}},
  });
  // Unlike the refusal above, a failure in the handler does not stop the close; it only puts an
  // error box before it.
  rows.push_back({
      .what = "a close handler that fails is shown and the window closes",
      .close_handler = CloseHandler::kFails,
      .steps = {{Act::kClose}},
      .errors = {"Cannot save."},
      .closed = true,
  });
  // There is no close step, so the saved 1.044 can come only from the end of the session.
  rows.push_back({
      .what = "the end of the session saves like a close",
      .steps = {{Act::kTypeOver, "EditOG", "1.044"}, {Act::kEndSession}},
      .closed = true,
      .remembered = {{"EditOG", "1.044"}},
  });
  // The first step only prepares what happens at the next error box, so it must stand before the
  // typing that raises it. The text is a single character, so there is exactly one error, and x
  // must be saved although it is no number.
  rows.push_back({
      .what = "the end of the session while an error box is up saves",
      .steps = {{Act::kEndSessionAtNextError}, {Act::kTypeOver, "EditOG", "x"}},
      .errors = {NotAFloat("x")},
      .closed = true,
      .remembered = {{"EditOG", "x"}},
  });
  return rows;
}

}  // namespace

// The table is built once, and later calls return the same object, which lives until the program
// ends. Callers may therefore keep references to its rows.
const std::vector<Scenario>& WindowScenarios() {
  static const std::vector<Scenario> rows = MakeScenarios();
  return rows;
}

}  // namespace wortwise::scenarios
