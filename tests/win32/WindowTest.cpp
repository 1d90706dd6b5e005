// The Windows window, built for real and driven through window messages: key
// strokes posted to the boxes and taken through the program's own message
// handling, the close and session messages Windows sends, and the settings
// broadcast. Needs a display (make test-windows brings a private one).

// windows.h before the headers that build on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/WortwiseForm.h"
#include "controls/Application.h"
#include "numeric/DecimalSeparator.h"
#include "tests/scenarios/ScenarioRunner.h"
#include "tests/win32/WindowTestSupport.h"
#include "win32/BoxView.h"
#include "win32/ErrorBox.h"
#include "win32/FormWindow.h"

namespace wortwise {
namespace {

using testing::ShownBox;
using testing::TBoxCloser;
using testing::TextOf;
using Figures = std::map<std::string, std::string>;

constexpr const char* kResultNames[] = {
    "EditBU1",        "EditBU2",           "EditBU3",        "EditBU4", "EditTotalBU",
    "EditTotalGrain", "EditExtractWeight", "EditEfficiency", "EditABW", "EditABV"};

constexpr COLORREF kAqua = RGB(0, 255, 255);

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
  }
  void SetUp() override {
    Application().SetTitle("Wortwise");
    InstallErrorBox();
    SetDecimalSeparator('.');
    SetSessionEnding(false);
  }
  void TearDown() override {
    window.reset();
    form.reset();
    ProcessPendingMessages();
    SetDecimalSeparator('.');
    SetSessionEnding(false);
  }

  void Open(int dots_per_inch = 0) {
    if (form == nullptr) form = std::make_unique<TFormWortwiseMain>(nullptr);
    OpenWindow(*form, dots_per_inch);
  }
  // Gives `model` its window, shown and active.
  void OpenWindow(TForm& model, int dots_per_inch = 0) {
    shown_form_ = &model;
    window = std::make_unique<TFormWindow>(model, dots_per_inch);
    window->Show();
    SetForegroundWindow(window->Handle());
    SetActiveWindow(window->Handle());
    ProcessPendingMessages();
    boxes.watched = window->Handle();
  }
  void Reopen(int dots_per_inch = 0) {
    window.reset();
    form.reset();
    boxes.shown.clear();
    Open(dots_per_inch);
  }

  HWND Handle(const std::string& name) {
    HWND hwnd = window->ControlHandle(name);
    EXPECT_NE(hwnd, nullptr) << name;
    return hwnd;
  }
  TEdit* Box(const std::string& name) {
    auto* edit = dynamic_cast<TEdit*>(form->FindComponent(name));
    EXPECT_NE(edit, nullptr) << name;
    return edit;
  }
  // What the result boxes show on screen, each checked against its model.
  Figures Shown() {
    Figures shown;
    for (const char* name : kResultNames) {
      shown[name] = TextOf(Handle(name));
      EXPECT_EQ(shown[name], Box(name)->Text()) << name;
    }
    return shown;
  }
  std::string FocusName() {
    HWND focus = GetFocus();
    for (int i = 0; i < shown_form_->ComponentCount(); ++i) {
      if (window->ControlHandle(shown_form_->Component(i)->Name()) == focus) {
        return shown_form_->Component(i)->Name();
      }
    }
    return "(none)";
  }

  // A key as the keyboard sends it: posted to the window with the focus and
  // taken through the program's message handling.
  void Key(WPARAM virtual_key) {
    HWND focus = GetFocus();
    PostMessageA(focus, WM_KEYDOWN, virtual_key, 1);
    PostMessageA(focus, WM_KEYUP, virtual_key, LPARAM(0xC0000001));
    ProcessPendingMessages();
  }
  void Char(wchar_t c) {
    PostMessageW(GetFocus(), WM_CHAR, c, 1);
    ProcessPendingMessages();
  }
  // Replaces the box's text by typing, key by key, over all of it.
  void TypeOver(const std::string& name, const std::string& text) {
    HWND box = Handle(name);
    SetFocus(box);
    SendMessageA(box, EM_SETSEL, 0, -1);
    for (char c : text) Char(static_cast<unsigned char>(c));
  }
  void SetClipboard(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(window->Handle()));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
  }
  void ClearClipboard() {
    ASSERT_TRUE(OpenClipboard(window->Handle()));
    EmptyClipboard();
    CloseClipboard();
  }
  std::string Clipboard() {
    std::string text;
    if (!OpenClipboard(window->Handle())) return "(clipboard busy)";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
      text = static_cast<const char*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  }

  // The key with Shift held down, as the keyboard's state tells it.
  void ShiftKey(WPARAM virtual_key) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
    SetKeyboardState(keys);
    Key(virtual_key);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
    SetKeyboardState(keys);
  }

  TBoxCloser boxes;
  std::unique_ptr<TFormWortwiseMain> form;
  std::unique_ptr<TFormWindow> window;
  TForm* shown_form_ = nullptr;  // the model the window shows
};

// ---- What the window shows, against the tables.

RECT RectInParent(HWND hwnd) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

LOGFONTA FontOf(HWND hwnd) {
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

// The face the font of a control comes out in, once GDI has matched it.
std::string SelectedFace(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
  char face[LF_FACESIZE] = {};
  GetTextFaceA(dc, sizeof face, face);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return face;
}

// The colours a control is painted with: what its parent answers to the
// control's colour request.
struct Paint {
  COLORREF background;
  COLORREF brush;
  COLORREF text;
};
Paint PaintOf(HWND control, UINT request) {
  HDC dc = CreateCompatibleDC(nullptr);
  const auto brush = reinterpret_cast<HBRUSH>(
      SendMessageA(GetParent(control), request, WPARAM(dc), LPARAM(control)));
  LOGBRUSH logbrush{};
  GetObjectA(brush, sizeof logbrush, &logbrush);
  const Paint paint{GetBkColor(dc), logbrush.lbColor, GetTextColor(dc)};
  DeleteDC(dc);
  return paint;
}

std::string TooltipOf(HWND tooltip, HWND tool) {
  char text[256] = {};
  TTTOOLINFOA info{};
  info.cbSize = sizeof info;
  info.hwnd = GetAncestor(tool, GA_ROOT);
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  info.lpszText = text;
  SendMessageA(tooltip, TTM_GETTEXTA, sizeof text, LPARAM(&info));
  return text;
}

TEST_F(WindowTest, EveryControlHasItsWindowWhereTheLayoutPutsIt) {
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    Reopen(dpi);
    auto scaled = [&](int v) { return (v * dpi + 48) / 96; };
    std::string label19_face, window_face;
    for (int i = 0; i < form->ComponentCount(); ++i) {
      auto* control = dynamic_cast<TControl*>(form->Component(i));
      if (control == nullptr) continue;
      SCOPED_TRACE(control->Name());
      HWND hwnd = Handle(control->Name());
      ASSERT_NE(hwnd, nullptr);
      EXPECT_EQ(GetParent(hwnd), window->ControlHandle(control->Parent()->Name()));
      EXPECT_EQ(GetDlgCtrlID(hwnd), ControlId(*control));
      const RECT rect = RectInParent(hwnd);
      EXPECT_EQ(rect.left, scaled(control->Left()));
      EXPECT_EQ(rect.top, scaled(control->Top()));
      EXPECT_EQ(rect.bottom - rect.top, scaled(control->Height()));
      EXPECT_GE(rect.right - rect.left, scaled(control->Width()));
      EXPECT_TRUE(IsWindowVisible(hwnd));
      EXPECT_EQ(TextOf(hwnd), control->Text());
      const LOGFONTA font = FontOf(hwnd);
      EXPECT_EQ(font.lfHeight, -scaled(11));
      (control->Name() == "Label19" ? label19_face : window_face) = SelectedFace(hwnd);

      const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
      const LONG_PTR ex_style = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
      const std::string cls = testing::ClassOf(hwnd);
      if (auto* edit = dynamic_cast<TEdit*>(control)) {
        EXPECT_STRCASEEQ(cls.c_str(), "Edit");
        EXPECT_EQ(rect.right - rect.left, scaled(control->Width()));
        EXPECT_EQ((style & ES_READONLY) != 0, edit->ReadOnly());
        EXPECT_TRUE(style & ES_AUTOHSCROLL);
        EXPECT_TRUE(style & WS_TABSTOP);
        EXPECT_TRUE(ex_style & WS_EX_CLIENTEDGE);
        // A read-only box asks as a static control does, an input box as an
        // edit box.
        const Paint paint = PaintOf(hwnd, edit->ReadOnly() ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
        const COLORREF expected = edit->ReadOnly() ? kAqua : GetSysColor(COLOR_WINDOW);
        EXPECT_EQ(paint.background, expected);
        EXPECT_EQ(paint.brush, expected);
        EXPECT_FALSE(edit->Hint().empty());
        EXPECT_EQ(TooltipOf(window->Tooltip(), hwnd), FigureHint(*edit));
        // Screen readers name a box after the static text just before it:
        // a label of the box's own, never shown, with its hint: its name and unit.
        HWND label = GetWindow(hwnd, GW_HWNDPREV);
        ASSERT_NE(label, nullptr);
        EXPECT_STRCASEEQ(testing::ClassOf(label).c_str(), "Static");
        EXPECT_FALSE(IsWindowVisible(label));
        EXPECT_EQ(TextOf(label), edit->Hint());
      } else if (dynamic_cast<TGroupBox*>(control) != nullptr) {
        EXPECT_STRCASEEQ(cls.c_str(), "Button");
        EXPECT_EQ(style & BS_TYPEMASK, BS_GROUPBOX);
        EXPECT_FALSE(style & WS_TABSTOP);
      } else {
        EXPECT_STRCASEEQ(cls.c_str(), "Static");
        EXPECT_FALSE(style & WS_TABSTOP);
        // The whole caption fits.
        HDC dc = GetDC(hwnd);
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
        SIZE extent{};
        GetTextExtentPoint32A(dc, control->Text().data(), int(control->Text().size()), &extent);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        EXPECT_GE(rect.right - rect.left, extent.cx);
      }
    }
    // The credit line has a face of its own, the rest the window's: MS Sans
    // Serif, which Wine brings, and for MS Serif, which it does not, a serif
    // stand-in.
    EXPECT_NE(label19_face, window_face);
    EXPECT_EQ(window_face, "MS Sans Serif");
  }
}

TEST_F(WindowTest, TheWindowItselfAsDesigned) {
  Open(96);
  HWND hwnd = window->Handle();
  EXPECT_EQ(TextOf(hwnd), "Wortwise                     rev 2.0");
  RECT rect;
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 355);
  EXPECT_EQ(rect.top, 130);
  EXPECT_EQ(rect.right - rect.left, 287);
  EXPECT_EQ(rect.bottom - rect.top, 434);
  const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
  for (const LONG_PTR bit :
       {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
    EXPECT_EQ(style & bit, bit);
  }
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_EQ(FocusName(), "EditHopBoilTime1");
  // The icon of the program's resources, which this test program carries too.
  EXPECT_NE(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(WindowTest, ANewResolutionScalesEveryControlAndFont) {
  Open(96);
  RECT suggested{355, 130, 355 + 431, 130 + 651};
  SendMessageA(window->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&suggested));
  EXPECT_EQ(window->DotsPerInch(), 144);
  RECT rect;
  GetWindowRect(window->Handle(), &rect);
  EXPECT_EQ(rect.right - rect.left, 431);
  EXPECT_EQ(rect.bottom - rect.top, 651);
  for (const char* name : {"GroupBox2", "GroupBox4", "EditOG", "Label11", "Label19"}) {
    SCOPED_TRACE(name);
    auto* control = dynamic_cast<TControl*>(form->FindComponent(name));
    const RECT inside = RectInParent(Handle(name));
    EXPECT_EQ(inside.left, (control->Left() * 3 + 1) / 2);
    EXPECT_EQ(inside.top, (control->Top() * 3 + 1) / 2);
    EXPECT_EQ(inside.bottom - inside.top, (control->Height() * 3 + 1) / 2);
    EXPECT_EQ(FontOf(Handle(name)).lfHeight, -17);
  }
}

// Another program may send any of our windows any message. A change notification naming a
// window that is no box (a group box, a label, the window itself) changes nothing, whichever
// window it is sent to; a close sent to the hidden window that owns the error boxes leaves it,
// and the next box, in place.
TEST_F(WindowTest, MessagesFromOutsideToWindowsThatAreNoBoxChangeNothing) {
  Open();
  SendMessageA(Handle("EditOG"), WM_SETTEXT, 0, LPARAM("1.060"));
  ProcessPendingMessages();
  const Figures before = Shown();
  for (HWND named : {Handle("GroupBox1"), Handle("Label5"), window->Handle()}) {
    for (HWND to : {window->Handle(), Handle("GroupBox1")}) {
      SendMessageA(to, WM_COMMAND, MAKEWPARAM(0, EN_CHANGE), LPARAM(named));
      ProcessPendingMessages();
    }
  }
  EXPECT_EQ(Box("EditOG")->Text(), "1.060");
  EXPECT_EQ(TextOf(Handle("EditOG")), "1.060");
  EXPECT_EQ(Shown(), before);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});

  HWND owner = ApplicationWindow();
  SendMessageA(owner, WM_CLOSE, 0, 0);
  ProcessPendingMessages();
  EXPECT_TRUE(IsWindow(owner));
  SendMessageA(Handle("EditOG"), WM_SETTEXT, 0, LPARAM("x"));
  ProcessPendingMessages();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"'x' is not a valid floating point value."});
}

// The tooltip hears of the mouse through the window's own message handling: a
// move over a box, taken from the queue, brings up that box's hint.
TEST_F(WindowTest, TheMouseOverABoxBringsUpItsHint) {
  Open();
  HWND tooltip = window->Tooltip();
  SendMessageA(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
  for (const char* name : {"EditOG", "EditABV"}) {
    SCOPED_TRACE(name);
    HWND box = Handle(name);
    RECT rect;
    GetWindowRect(box, &rect);
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    PostMessageA(box, WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
    // The hint comes on the tooltip's timer, a few milliseconds on.
    for (int i = 0; i < 300 && !IsWindowVisible(tooltip); ++i) {
      ProcessPendingMessages();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    ASSERT_TRUE(IsWindowVisible(tooltip));
    char text[256] = {};
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.lpszText = text;
    ASSERT_TRUE(SendMessageA(tooltip, TTM_GETCURRENTTOOLA, 0, LPARAM(&tool)));
    EXPECT_EQ(tool.uId, reinterpret_cast<UINT_PTR>(box));
    EXPECT_EQ(text, FigureHint(*Box(name)));
    SendMessageA(tooltip, TTM_POP, 0, 0);
    ProcessPendingMessages();
  }
}

// A high-contrast scheme's white text on black: the result boxes keep their aqua and the credit
// line its black, so their text turns black and white where it would not read.
TEST_F(WindowTest, UnderAHighContrastSchemeEveryFigureAndCaptionReads) {
  static constexpr int kElements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE};
  struct Scheme {
    COLORREF saved[std::size(kElements)];
    Scheme() {
      for (std::size_t i = 0; i < std::size(kElements); ++i) saved[i] = GetSysColor(kElements[i]);
    }
    ~Scheme() { SetSysColors(static_cast<int>(std::size(kElements)), kElements, saved); }
  } restored;  // whatever fails below
  const COLORREF scheme[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0)};
  ASSERT_TRUE(SetSysColors(static_cast<int>(std::size(kElements)), kElements, scheme));
  Open();
  EXPECT_EQ(PaintOf(Handle("EditBU1"), WM_CTLCOLORSTATIC).text, RGB(0, 0, 0));
  EXPECT_EQ(PaintOf(Handle("EditABV"), WM_CTLCOLORSTATIC).text, RGB(0, 0, 0));
  EXPECT_EQ(PaintOf(Handle("EditOG"), WM_CTLCOLOREDIT).text, RGB(255, 255, 255))
      << "the scheme's own pair stays";
  EXPECT_EQ(PaintOf(Handle("Label19"), WM_CTLCOLORSTATIC).text, RGB(255, 255, 255));
  EXPECT_EQ(PaintOf(Handle("Label1"), WM_CTLCOLORSTATIC).text, RGB(255, 255, 255));
}

// A result box is too narrow for its figure; its tooltip gives the whole of
// it, and follows every new figure. A box's name is what it is and its unit,
// without the figure, which a screen reader reads as the box's value.
TEST_F(WindowTest, AResultsTooltipCarriesItsWholeFigure) {
  Open();
  auto tip = [&](const char* name) { return TooltipOf(window->Tooltip(), Handle(name)); };
  auto label = [&](const char* name) { return TextOf(GetWindow(Handle(name), GW_HWNDPREV)); };
  EXPECT_EQ(tip("EditBU1"), "Bitterness of hop addition 1: 21.2103204316518 IBU");
  EXPECT_EQ(tip("EditABV"), "Alcohol by volume: 6.60582021096474 percent");
  EXPECT_EQ(label("EditBU1"), "Bitterness of hop addition 1, IBU");
  EXPECT_EQ(label("EditHopBoilTime1"), "Boil time of hop addition 1, minutes");

  TypeOver("EditOG", "1.055");
  for (const char* name : kResultNames) {
    SCOPED_TRACE(name);
    EXPECT_NE(tip(name).find(": " + Box(name)->Text() + " "), std::string::npos) << tip(name);
  }
  EXPECT_EQ(tip("EditTotalBU"), "Total bitterness: " + Box("EditTotalBU")->Text() + " IBU");
  EXPECT_EQ(label("EditBU1"), "Bitterness of hop addition 1, IBU");
  // An input box shows its own text: its hint stays as it is.
  EXPECT_EQ(tip("EditOG"), "Original gravity of the sweet wort, specific gravity");
}

// ---- The end of the session.

// What the figures would come back as at the next start.
std::string Remembered(const char* name) {
  SetErrorDisplay([](const std::string&, const std::string&) {});
  TFormWortwiseMain next(nullptr);
  InstallErrorBox();
  return dynamic_cast<TEdit*>(next.FindComponent(name))->Text();
}

// Windows asks every program whether the session may end, then says whether it does: one that
// was called off saves nothing and the window stays. (The end itself is a row of the scenario
// table.)
TEST_F(WindowTest, AnEndOfTheSessionThatWasCalledOffSavesNothing) {
  Open();
  TypeOver("EditOG", "1.050");
  SendMessageA(window->Handle(), WM_CLOSE, 0, 0);  // saves 1.050
  Reopen();
  TypeOver("EditOG", "1.033");
  EXPECT_EQ(SendMessageA(window->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageA(window->Handle(), WM_ENDSESSION, FALSE, 0);
  EXPECT_FALSE(window->Closed());
  EXPECT_FALSE(SessionEnding());
  EXPECT_EQ(Remembered("EditOG"), "1.050");
}

// ---- A paste is one line: what comes before its first line break. The scenario table has the
// plain Ctrl+V cases; these are the EDIT's other ways in (Shift+Insert, its menu's Paste), its own
// limit, and an empty clipboard.

TEST_F(WindowTest, APasteKeepsWhatComesBeforeItsFirstLineBreak) {
  enum class By { CtrlV, ShiftInsert, Menu };
  struct Case {
    const char* what;
    By by;
    const char* held;  // the box's text before the paste
    int from, to;      // the selection the paste replaces
    std::optional<std::string> clipboard;
    std::string shown;  // and what the box and the model hold after it
    std::vector<std::string> messages = {};
  };
  // The EDIT control's own limit, which a long paste meets.
  const int limit = [&] {
    Open();
    return int(SendMessageA(Handle("EditOG"), EM_GETLIMITTEXT, 0, 0));
  }();
  const std::string long_figure = "1." + std::string(std::size_t(limit), '0');
  const Case cases[] = {
      {"CR alone, Shift+Insert", By::ShiftInsert, "1.050", 0, -1, "1.055\r", "1.055"},
      {"CR alone, the menu's Paste", By::Menu, "1.050", 0, -1, "1.055\r", "1.055"},
      {"a line break first: the selection goes", By::CtrlV, "1.055", 4, 5, "\r7", "1.05"},
      {"no line break, Shift+Insert", By::ShiftInsert, "1.050", 0, -1, "1.048", "1.048"},
      // The box's whole text then is too long a figure for the model, which says so plainly.
      {"longer than the box takes",
       By::CtrlV,
       "1.050",
       0,
       -1,
       long_figure + "\r5",
       long_figure.substr(0, std::size_t(limit)),
       {"Format result longer than 4096 characters."}},
      {"an empty clipboard changes nothing", By::CtrlV, "1.050", 0, -1, std::nullopt, "1.050"},
      {"an empty clipboard, the menu's Paste", By::Menu, "1.050", 0, -1, std::nullopt, "1.050"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen();
    form->EditOG->SetText(c.held);
    boxes.shown.clear();  // what the figure saved by the row before brought up at the start
    HWND og = Handle("EditOG");
    SetFocus(og);
    SendMessageA(og, EM_SETSEL, c.from, c.to);
    if (c.clipboard) {
      SetClipboard(*c.clipboard);
    } else {
      ClearClipboard();
    }
    switch (c.by) {
      case By::CtrlV:
        Char(0x16);
        break;
      case By::ShiftInsert:
        ShiftKey(VK_INSERT);
        break;
      case By::Menu:
        // What the box's context menu sends for its Paste.
        SendMessageA(og, WM_PASTE, 0, 0);
        ProcessPendingMessages();
        break;
    }
    EXPECT_EQ(TextOf(og), c.shown);
    EXPECT_EQ(Box("EditOG")->Text(), c.shown);
    EXPECT_EQ(boxes.Texts(), c.messages);
    SendMessageA(window->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(Remembered("EditOG"), c.shown) << "at the next start";
  }
}

// ---- The settings broadcast.

TEST_F(WindowTest, TheSettingsBroadcastReadsTheDecimalSeparatorAgain) {
  ReadDecimalSeparator();
  const char system_separator = DecimalSeparator();
  const char other = system_separator == '.' ? ',' : '.';
  Open();
  const Figures before = Shown();
  for (const char* area : {"intl", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(area != nullptr ? area : "(plain)");
    SetDecimalSeparator(other);
    SendMessageA(window->Handle(), WM_SETTINGCHANGE, 0, LPARAM(area));
    EXPECT_EQ(DecimalSeparator(), system_separator);
    EXPECT_EQ(Shown(), before);
  }
}

// ---- Error boxes one inside another.

// Another program writes into a box while an error box is up, and so raises a second box.
// Closing that second box leaves the window disabled under the first; closing the first enables
// it again.
TEST_F(WindowTest, ClosingAnInnerErrorBoxLeavesTheWindowDisabledUnderTheOuterOne) {
  Open();
  boxes.shown.clear();  // a start on what an earlier test left stored may show a box of its own
  HWND outer = nullptr;
  std::optional<bool> enabled_under_outer;  // the window once the inner box has closed
  boxes.while_up = [&](HWND box) {
    if (outer != nullptr) return;  // the inner box, or the outer one active again
    outer = box;
    SendMessageA(Handle("EditHopQuantity1"), WM_SETTEXT, 0, LPARAM("y"));
    EXPECT_TRUE(IsWindow(outer)) << "the outer box is still up";
    enabled_under_outer = IsWindowEnabled(window->Handle()) != FALSE;
  };
  // The terminal gravity, which the bitterness the second box comes from does not read.
  TypeOver("EditTG", "x");
  ASSERT_GE(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "'x' is not a valid floating point value.");
  EXPECT_EQ(boxes.shown[1].text, "'y' is not a valid floating point value.");
  EXPECT_FALSE(boxes.shown[1].owner_window_enabled);
  EXPECT_EQ(enabled_under_outer, std::optional<bool>(false));
  EXPECT_TRUE(IsWindowEnabled(window->Handle())) << "enabled again once both boxes are closed";
  EXPECT_EQ(Box("EditHopQuantity1")->Text(), "y");
  boxes.while_up = nullptr;
}

// The footer runs a pixel into the frame above it (the layout has the frame end at 393 and the
// footer begin at 392): both are drawn, the frame's last row whole and the footer's text, at
// every scale. Read from the screen, as the user sees it.
TEST_F(WindowTest, TheFooterAndTheFrameAboveItAreBothDrawn) {
  for (const int dpi : {96, 144, 192}) {
    SCOPED_TRACE(dpi);
    Reopen(dpi);
    SetWindowPos(window->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(window->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ProcessPendingMessages();
    RECT frame, footer;
    GetWindowRect(Handle("GroupBox6"), &frame);
    GetWindowRect(Handle("Label19"), &footer);
    ASSERT_LT(footer.top, frame.bottom) << "the layout's overlap";
    HDC screen = GetDC(nullptr);
    // The frame's outer edge: its right column and its last row are one colour, not the face's.
    const COLORREF edge = GetPixel(screen, frame.right - 1, (frame.top + frame.bottom) / 2);
    const COLORREF face =
        GetPixel(screen, frame.right - window->Scaled(8), frame.bottom - window->Scaled(8));
    EXPECT_NE(edge, face);
    int edge_pixels = 0, width = 0;
    for (int x = frame.left + window->Scaled(4); x < frame.right - window->Scaled(4);
         ++x, ++width) {
      if (GetPixel(screen, x, frame.bottom - 1) == edge) ++edge_pixels;
    }
    EXPECT_EQ(edge_pixels, width) << "of the frame's last row";
    int text_pixels = 0;
    for (int y = footer.top; y < footer.bottom; ++y) {
      for (int x = footer.left; x < footer.left + window->Scaled(60); ++x) {
        if (GetPixel(screen, x, y) == RGB(0, 0, 0)) ++text_pixels;
      }
    }
    EXPECT_GT(text_pixels, 0) << "of the footer's text";
    ReleaseDC(nullptr, screen);
  }
}

// ---- The window scenario table (tests/scenarios/), through window messages.

class WindowScenarioTest : public WindowTest,
                           public ::testing::WithParamInterface<scenarios::Scenario>,
                           public scenarios::TWindowDriver {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    boxes.while_up = [this](HWND) {
      if (at_next_error_) std::exchange(at_next_error_, nullptr)();
    };
  }

  void Open(TFormWortwiseMain& model) override { OpenWindow(model); }
  void Destroy() override {
    window.reset();
    boxes.watched = nullptr;
    ProcessPendingMessages();
    SetSessionEnding(false);
  }
  bool Closed() override { return window->Closed(); }

  std::string Shown(const std::string& box) override { return TextOf(Handle(box)); }
  // Where the EDIT puts its first character: at its formatting rectangle's left edge, or left of
  // it once the text has scrolled.
  bool ShowsFromStart(const std::string& box) override {
    HWND hwnd = Handle(box);
    if (GetWindowTextLengthA(hwnd) == 0) return true;
    RECT room{};
    SendMessageA(hwnd, EM_GETRECT, 0, LPARAM(&room));
    const LRESULT at = SendMessageA(hwnd, EM_POSFROMCHAR, 0, 0);
    return static_cast<short>(LOWORD(at)) >= room.left;
  }
  bool ShowsMoreCue(const std::string& box) override {
    HWND hwnd = Handle(box);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return ShowedMoreCue(hwnd);
  }
  int Scaled(int layout_pixels) override { return window->Scaled(layout_pixels); }
  void Resize(int width, int height) override {
    SetWindowPos(window->Handle(), nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ProcessPendingMessages();
  }
  scenarios::Size OuterSize() override {
    RECT outer;
    GetWindowRect(window->Handle(), &outer);
    return {int(outer.right - outer.left), int(outer.bottom - outer.top)};
  }
  std::pair<int, int> Column(const std::string& control) override {
    RECT rect;
    GetWindowRect(Handle(control), &rect);
    MapWindowPoints(nullptr, window->Handle(), reinterpret_cast<POINT*>(&rect), 2);
    return {int(rect.left), int(rect.right - rect.left)};
  }
  std::string Focused() override { return FocusName(); }
  void Focus(const std::string& box) override {
    SetFocus(Handle(box));
    ProcessPendingMessages();
  }
  void Select(int from, int to) override {
    SendMessageA(GetFocus(), EM_SETSEL, WPARAM(from), LPARAM(to));
  }
  // Each character as the keyboard sends it: WM_CHAR with its UTF-16 code, which the ANSI box
  // takes as its code page's byte.
  void Type(const std::string& text) override {
    for (char c : text) {
      wchar_t wide = 0;
      ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &c, 1, &wide, 1), 1);
      Char(wide);
    }
  }
  void SetClipboard(const std::string& text) override { WindowTest::SetClipboard(text); }
  std::string Clipboard() override { return WindowTest::Clipboard(); }
  void Key(scenarios::Act act) override {
    using scenarios::Act;
    switch (act) {
      case Act::kPaste:
        return Char(0x16);  // Ctrl+V
      case Act::kUndo:
        return Char(0x1A);  // Ctrl+Z
      case Act::kDelete:
        return WindowTest::Key(VK_DELETE);
      case Act::kBackspace:
        return Char(0x08);
      case Act::kCut:
        return Char(0x18);  // Ctrl+X
      case Act::kCopy:
        return Char(0x03);  // Ctrl+C
      case Act::kTab:
        return WindowTest::Key(VK_TAB);
      case Act::kShiftTab:
        return ShiftKey(VK_TAB);
      default:
        FAIL() << "no key for that";
    }
  }
  // What automation does, and what a screen reader's proxy does to an edit box.
  void WriteFromOutside(const std::string& box, const std::string& text) override {
    SendMessageA(Handle(box), WM_SETTEXT, 0, LPARAM(text.c_str()));
    ProcessPendingMessages();
  }
  // The broadcast that follows a change in the Regional Settings. The test runs where the
  // system's own separator is the point.
  void SettingsChange() override {
    SendMessageA(window->Handle(), WM_SETTINGCHANGE, 0, LPARAM("intl"));
    EXPECT_EQ(DecimalSeparator(), '.') << "the system's separator";
  }
  void Close() override {
    SendMessageA(window->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ProcessPendingMessages();
  }
  void EndSession() override {
    EXPECT_EQ(SendMessageA(window->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
    SendMessageA(window->Handle(), WM_ENDSESSION, TRUE, 0);
  }
  void WhileNextErrorIsUp(std::function<void()> during) override {
    at_next_error_ = std::move(during);
  }
  std::vector<scenarios::SeenError> Errors() override {
    std::vector<scenarios::SeenError> seen;
    for (const ShownBox& box : boxes.shown) {
      EXPECT_TRUE(box.error_icon) << box.text;
      EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
      // Owned by the application's hidden window, not by the form, which is disabled all the same.
      EXPECT_EQ(box.owner, ApplicationWindow());
      if (box.watching) {
        EXPECT_FALSE(box.owner_window_enabled) << box.text;
      }
      seen.push_back({box.caption, box.text});
    }
    return seen;
  }
  void ForgetErrors() override { boxes.shown.clear(); }

 private:
  std::function<void()> at_next_error_;
};

TEST_P(WindowScenarioTest, Runs) { scenarios::RunScenario(GetParam(), *this); }

INSTANTIATE_TEST_SUITE_P(Win32, WindowScenarioTest,
                         ::testing::ValuesIn(scenarios::WindowScenarios()),
                         [](const auto& info) { return scenarios::ScenarioName(info.param); });

}  // namespace
}  // namespace wortwise
