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

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "controls/Application.h"
#include "numeric/DecimalSeparator.h"
#include "tests/win32/WindowTestSupport.h"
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
    window = std::make_unique<TFormWindow>(*form, dots_per_inch);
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
    for (int i = 0; i < form->ComponentCount(); ++i) {
      if (window->ControlHandle(form->Component(i)->Name()) == focus) {
        return form->Component(i)->Name();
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

  TBoxCloser boxes;
  std::unique_ptr<TFormWortwiseMain> form;
  std::unique_ptr<TFormWindow> window;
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
        // a label of the box's own, never shown, with its hint's name.
        HWND label = GetWindow(hwnd, GW_HWNDPREV);
        ASSERT_NE(label, nullptr);
        EXPECT_STRCASEEQ(testing::ClassOf(label).c_str(), "Static");
        EXPECT_FALSE(IsWindowVisible(label));
        EXPECT_EQ(TextOf(label), HintName(edit->Hint()));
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

// ---- The typical event: a new original gravity typed key by key.

TEST_F(WindowTest, TypingAnOriginalGravityUpdatesEveryResult) {
  const char* keys[] = {"1", "1.", "1.0", "1.05", "1.055"};
  Figures headless;
  std::vector<std::string> headless_errors;
  {
    SetErrorDisplay(
        [&](const std::string&, const std::string& text) { headless_errors.push_back(text); });
    TFormWortwiseMain model(nullptr);
    model.Show();
    for (const char* text : keys) model.EditOG->UserEdit(text);
    for (const char* name : kResultNames) {
      headless[name] = dynamic_cast<TEdit*>(model.FindComponent(name))->Text();
    }
    InstallErrorBox();
  }

  Open();
  const Figures before = Shown();
  // A first run: the remembered figures are the defaults.
  EXPECT_EQ(before.at("EditTotalBU"), "63.4655667765256");
  EXPECT_EQ(before.at("EditEfficiency"), "57.9770693922995");
  EXPECT_EQ(before.at("EditABV"), "6.60582021096474");

  TypeOver("EditOG", "1.055");
  EXPECT_EQ(TextOf(Handle("EditOG")), "1.055");
  EXPECT_EQ(Box("EditOG")->Text(), "1.055");
  const Figures after = Shown();
  EXPECT_EQ(after, headless);
  for (const char* name : kResultNames) {
    // The gravity does not enter the grain's weight, which is written again
    // unchanged.
    if (std::string(name) == "EditTotalGrain") {
      EXPECT_EQ(after.at(name), "21.5");
    } else {
      EXPECT_NE(after.at(name), before.at(name)) << name;
    }
  }
  EXPECT_EQ(boxes.Texts(), headless_errors);
}

// ---- The change-event rule through the windows: a code assignment fires
// once and only for a new text, each key the user types fires once.

int g_tg_runs = 0;
void CountTG(TObject*, TObject*) { ++g_tg_runs; }

TEST_F(WindowTest, EachChangeFiresOnceWhoeverMadeIt) {
  struct Case {
    const char* what;
    bool typed;  // else assigned by code
    const char* text;
    int runs;
  };
  const Case cases[] = {
      {"code assigns a new text", false, "1.011", 1},
      {"code assigns the text the box holds", false, "1.012", 0},
      {"the user types three keys", true, "1.1", 3},
      {"the user types the text the box holds", true, "1.012", 5},
  };
  Open();
  form->EditTG->OnChange = TMethod{ToMethodCode(&CountTG), form.get()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->EditTG->SetText("1.012");
    g_tg_runs = 0;
    if (c.typed) {
      TypeOver("EditTG", c.text);
    } else {
      form->EditTG->SetText(c.text);
    }
    EXPECT_EQ(g_tg_runs, c.runs);
    EXPECT_EQ(TextOf(Handle("EditTG")), c.text);
    EXPECT_EQ(form->EditTG->Text(), c.text);
  }
}

// ---- The error box.

TEST_F(WindowTest, ATextThatIsNoNumberShowsTheErrorBoxAndTheWindowGoesOn) {
  struct Case {
    const char* what;
    bool pasted;  // pasted at once rather than typed key by key
    const char* text;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"typed: each key is a change",
       false,
       "abc",
       {"'a' is not a valid floating point value.", "'ab' is not a valid floating point value.",
        "'abc' is not a valid floating point value."}},
      {"pasted: one change", true, "abc", {"'abc' is not a valid floating point value."}},
      {"an ampersand is shown as typed",
       true,
       "&2&&",
       {"'&2&&' is not a valid floating point value."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen();
    const Figures before = Shown();
    if (c.pasted) {
      SetClipboard(c.text);
      HWND hop = Handle("EditHopQuantity1");
      SetFocus(hop);
      SendMessageA(hop, EM_SETSEL, 0, -1);
      Char(0x16);  // Ctrl+V
    } else {
      TypeOver("EditHopQuantity1", c.text);
    }
    EXPECT_EQ(boxes.Texts(), c.messages);
    for (const ShownBox& box : boxes.shown) {
      EXPECT_EQ(box.caption, "Wortwise");
      EXPECT_TRUE(box.error_icon);
      EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
      // The box is owned by the application's hidden window, not by the form, and the form is
      // disabled all the same.
      EXPECT_EQ(box.owner, ApplicationWindow());
      EXPECT_NE(box.owner, window->Handle());
      EXPECT_FALSE(box.owner_window_enabled);
    }
    EXPECT_EQ(Box("EditHopQuantity1")->Text(), c.text);
    EXPECT_EQ(Shown(), before);

    // The window takes input again: enabled, active, the box focused.
    EXPECT_TRUE(IsWindowEnabled(window->Handle()));
    EXPECT_EQ(GetActiveWindow(), window->Handle());
    boxes.shown.clear();
    TypeOver("EditHopQuantity1", "3");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_NE(Shown().at("EditBU1"), before.at("EditBU1"));
  }
}

TEST_F(WindowTest, AFailedCreationStillShowsTheWindowWithTheResultsNeverWritten) {
  // With a decimal comma the layout's "11.5" is no number: the first
  // calculation of the creation handler fails, before the window exists.
  SetDecimalSeparator(',');
  form = std::make_unique<TFormWortwiseMain>(nullptr);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"'11.5' is not a valid floating point value."});
  Open();
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
  for (const char* name : kResultNames) {
    const bool alcohol = std::string(name) == "EditABW" || std::string(name) == "EditABV";
    EXPECT_EQ(TextOf(Handle(name)), alcohol ? "Edit1" : "0") << name;
  }
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// ---- Result boxes: read, select and copy, never change.

TEST_F(WindowTest, ResultBoxesIgnoreTypingButCopyTheirText) {
  Open();
  const Figures before = Shown();
  for (const char* name : kResultNames) {
    SCOPED_TRACE(name);
    HWND box = Handle(name);
    SetFocus(box);
    Char(L'9');
    Char(0x08);  // Backspace
    Key(VK_DELETE);
    SetClipboard("7");
    Char(0x16);  // Ctrl+V
    Char(0x18);  // Ctrl+X
    EXPECT_EQ(TextOf(box), before.at(name));

    SendMessageA(box, EM_SETSEL, 0, -1);
    Char(0x03);  // Ctrl+C
    EXPECT_EQ(Clipboard(), before.at(name));
  }
  EXPECT_EQ(Shown(), before);
  EXPECT_TRUE(boxes.shown.empty());
}

// Automation (a screen reader's or a test tool's) writes a box's text with WM_SETTEXT: into an
// input box it is the user's figure, a result box keeps its own.
TEST_F(WindowTest, TextWrittenFromOutsideReachesAnInputBoxButNoResult) {
  struct Case {
    const char* what;
    const char* name;
    const char* text;
    bool reaches;  // the model takes the text, else the box keeps its figure
  };
  const Case cases[] = {
      {"an input box", "EditOG", "1.060", true},
      {"the alcohol", "EditABV", "99", false},
      {"the efficiency, whose change handler works out the bitterness", "EditEfficiency", "99",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen();
    const Figures before = Shown();
    const std::string held = Box(c.name)->Text();
    HWND box = Handle(c.name);
    SendMessageA(box, WM_SETTEXT, 0, LPARAM(c.text));
    ProcessPendingMessages();
    const std::string expected = c.reaches ? c.text : held;
    EXPECT_EQ(TextOf(box), expected);
    EXPECT_EQ(Box(c.name)->Text(), expected);
    if (c.reaches) {
      EXPECT_NE(Shown().at("EditABV"), before.at("EditABV"));
    } else {
      EXPECT_EQ(Shown(), before);
    }
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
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
// it, and follows every new figure. A box's name is what it is, without the
// unit.
TEST_F(WindowTest, AResultsTooltipCarriesItsWholeFigure) {
  Open();
  auto tip = [&](const char* name) { return TooltipOf(window->Tooltip(), Handle(name)); };
  auto label = [&](const char* name) { return TextOf(GetWindow(Handle(name), GW_HWNDPREV)); };
  EXPECT_EQ(tip("EditBU1"), "Bitterness of hop addition 1: 21.2103204316518 IBU");
  EXPECT_EQ(tip("EditABV"), "Alcohol by volume: 6.60582021096474 percent");
  EXPECT_EQ(label("EditBU1"), "Bitterness of hop addition 1");
  EXPECT_EQ(label("EditHopBoilTime1"), "Boil time of hop addition 1");

  TypeOver("EditOG", "1.055");
  for (const char* name : kResultNames) {
    SCOPED_TRACE(name);
    EXPECT_NE(tip(name).find(": " + Box(name)->Text() + " "), std::string::npos) << tip(name);
  }
  EXPECT_EQ(tip("EditTotalBU"), "Total bitterness: " + Box("EditTotalBU")->Text() + " IBU");
  // An input box shows its own text: its hint stays as it is.
  EXPECT_EQ(tip("EditOG"), "Original gravity of the sweet wort, specific gravity");
}

TEST_F(WindowTest, TabWalksTheTablesOrder) {
  // clang-format off
  const std::vector<std::string> expected = {
      "EditHopBoilTime1", "EditHopQuantity1", "EditHopPercentAA1", "EditBU1",
      "EditHopBoilTime2", "EditHopQuantity2", "EditHopPercentAA2", "EditBU2",
      "EditHopBoilTime3", "EditHopQuantity3", "EditHopPercentAA3", "EditBU3",
      "EditHopBoilTime4", "EditHopQuantity4", "EditHopPercentAA4", "EditBU4",
      "EditTotalBU",
      "EditGrain1", "EditGrain2", "EditGrain3", "EditGrain4", "EditTotalGrain",
      "EditOG", "EditVol",
      "EditExtractWeight", "EditEfficiency",
      "EditTG", "EditABW", "EditABV",
      "EditHopBoilTime1",  // and round again
  };
  // clang-format on
  Open();
  std::vector<std::string> walked = {FocusName()};
  for (std::size_t i = 1; i < expected.size(); ++i) {
    Key(VK_TAB);
    walked.push_back(FocusName());
  }
  EXPECT_EQ(walked, expected);
}

// ---- Closing.

TCloseAction g_close_action = caHide;
bool g_close_fails = false;
int g_close_runs = 0;

void RecordClose(TObject*, TObject*, TCloseAction& action) {
  ++g_close_runs;
  if (g_close_fails) throw std::runtime_error("Cannot save");
  action = g_close_action;
}

TEST_F(WindowTest, ClosingTheWindowRunsTheCloseHandlerWhichDecides) {
  struct Case {
    const char* what;
    TCloseAction action;
    bool fails;
    bool closes;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"the form's own action closes", caHide, false, true, {}},
      {"a refusal keeps the window", caNone, false, false, {}},
      {"a failing handler is shown, and the window closes", caHide, true, true, {"Cannot save."}},
  };
  // The close button and the system menu (and Alt+F4) send SC_CLOSE, which
  // becomes WM_CLOSE; a program closing it sends WM_CLOSE itself.
  for (const bool system_menu : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(system_menu ? "system menu" : "WM_CLOSE");
      Reopen();
      form->OnClose = TMethod{ToMethodCode(&RecordClose), form.get()};
      g_close_action = c.action;
      g_close_fails = c.fails;
      g_close_runs = 0;
      bool closed_event = false;
      window->SetOnClosed([&] { closed_event = true; });
      if (system_menu) {
        SendMessageA(window->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
      } else {
        SendMessageA(window->Handle(), WM_CLOSE, 0, 0);
      }
      ProcessPendingMessages();
      EXPECT_EQ(g_close_runs, 1);
      EXPECT_EQ(closed_event, c.closes);
      EXPECT_EQ(window->Closed(), c.closes);
      EXPECT_EQ(IsWindowVisible(window->Handle()) != FALSE, !c.closes);
      EXPECT_EQ(boxes.Texts(), c.messages);
    }
  }
  g_close_fails = false;
}

// What the figures would come back as at the next start.
std::string Remembered(const char* name) {
  SetErrorDisplay([](const std::string&, const std::string&) {});
  TFormWortwiseMain next(nullptr);
  InstallErrorBox();
  return dynamic_cast<TEdit*>(next.FindComponent(name))->Text();
}

TEST_F(WindowTest, TheEndOfTheSessionSavesLikeAClose) {
  struct Case {
    const char* what;
    const char* typed;
    bool ends;  // the session ends, or the end was called off
    bool during_error_box;
  };
  const Case cases[] = {
      {"logoff", "1.044", true, false},
      {"logoff while an error box is up", "x", true, true},
      {"an end that was called off saves nothing", "1.033", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen();
    TypeOver("EditOG", "1.050");
    SendMessageA(window->Handle(), WM_CLOSE, 0, 0);  // saves 1.050
    Reopen();
    ASSERT_EQ(Box("EditOG")->Text(), "1.050");
    LRESULT may_end = FALSE;
    auto end = [&] {
      may_end = SendMessageA(window->Handle(), WM_QUERYENDSESSION, 0, 0);
      SendMessageA(window->Handle(), WM_ENDSESSION, c.ends, 0);
    };
    if (c.during_error_box) {
      boxes.while_up = [&](HWND) { end(); };
      TypeOver("EditOG", c.typed);
      boxes.while_up = nullptr;
    } else {
      TypeOver("EditOG", c.typed);
      end();
    }
    EXPECT_EQ(may_end, TRUE);
    EXPECT_EQ(window->Closed(), c.ends);
    EXPECT_EQ(SessionEnding(), c.ends);
    SetSessionEnding(false);
    EXPECT_EQ(Remembered("EditOG"), c.ends ? c.typed : "1.050");
  }
}

// ---- A paste is one line: what comes before its first line break.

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
      {"CR LF", By::CtrlV, "1.050", 0, -1, "1.055\r\n", "1.055"},
      {"LF", By::CtrlV, "1.050", 0, -1, "1.055\n", "1.055"},
      {"CR alone", By::CtrlV, "1.050", 0, -1, "1.055\r", "1.055"},
      {"CR then more", By::CtrlV, "1.050", 0, -1, "1.055\r1.060", "1.055"},
      {"CR alone, Shift+Insert", By::ShiftInsert, "1.050", 0, -1, "1.055\r", "1.055"},
      {"CR alone, the menu's Paste", By::Menu, "1.050", 0, -1, "1.055\r", "1.055"},
      {"into the middle of a figure, the same digit beside it", By::CtrlV, "1.055", 3, 4, "6\r7",
       "1.065"},
      {"a line break first: the selection goes", By::CtrlV, "1.055", 4, 5, "\r7", "1.05"},
      {"no line break", By::CtrlV, "1.050", 0, -1, "1.048", "1.048"},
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
      case By::ShiftInsert: {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
        SetKeyboardState(keys);
        Key(VK_INSERT);
        keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
        SetKeyboardState(keys);
        break;
      }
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

// ---- Texts are the code page's single bytes, from the keyboard to the registry.

TEST_F(WindowTest, ATypedLetterReachesTheModelAndTheRegistryAsItsCodePageByte) {
  // U+00E9, e with acute, in the system's ANSI code page.
  char byte[8] = {};
  BOOL lost = FALSE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u00e9", 1, byte, sizeof byte, nullptr, &lost), 1);
  ASSERT_FALSE(lost) << "the code page has no e with acute";
  const std::string e_acute(byte, 1);

  Open();
  SetFocus(Handle("EditTG"));
  SendMessageA(Handle("EditTG"), EM_SETSEL, 0, -1);
  Char(L'\u00e9');
  EXPECT_EQ(Box("EditTG")->Text(), e_acute);
  EXPECT_EQ(boxes.Texts(),
            std::vector<std::string>{"'" + e_acute + "' is not a valid floating point value."});
  SendMessageA(window->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(Remembered("EditTG"), e_acute);

  // And back: a text the model assigns shows as the same letter.
  Reopen();
  EXPECT_EQ(Box("EditTG")->Text(), e_acute);
  wchar_t shown[8] = {};
  GetWindowTextW(Handle("EditTG"), shown, 8);
  EXPECT_EQ(std::wstring(shown), L"\u00e9");
}

}  // namespace
}  // namespace wortwise

// ---- Error boxes one inside another.

namespace wortwise {
namespace {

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

}  // namespace
}  // namespace wortwise
