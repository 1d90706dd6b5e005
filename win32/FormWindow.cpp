#include "win32/FormWindow.h"

// windows.h before the headers that build on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "controls/Application.h"
#include "numeric/DecimalSeparator.h"
#include "objects/Font.h"
#include "win32/BoxView.h"
#include "win32/ErrorBox.h"
#include "win32/FontsAndColours.h"

namespace wortwise {

namespace {

// Control ids start above IDOK and IDCANCEL, which the dialog keys send.
constexpr int kFirstControlId = 100;

std::vector<TFormWindow*>& LiveWindows() {
  static std::vector<TFormWindow*> windows;
  return windows;
}

// The resolution of a window, where the system can say so per window
// (Windows 10 1607 on); else the screen's.
int WindowDotsPerInch(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (hwnd != nullptr && get_dpi_for_window != nullptr) {
    if (const UINT dpi = get_dpi_for_window(hwnd); dpi != 0) return int(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignPixelsPerInch;
}

std::string WindowText(HWND hwnd) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(hwnd, text.data(), int(text.size()))));
  return text;
}

}  // namespace

// A window's place in its parent's client area, or on the screen for the form.
struct TBounds {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const TBounds&, const TBounds&) = default;
};

int ControlId(const TComponent& control) {
  const TComponent* owner = control.Owner();
  if (owner == nullptr) return 0;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    if (owner->Component(i) == &control) return kFirstControlId + i;
  }
  return 0;
}

// ---- Peers: one per control, holding its window.

class TWin32Peer : public TControlPeer {
 public:
  TWin32Peer(TControl& control, TFormWindow& window) : control_(control), window_(window) {}
  ~TWin32Peer() override = default;

  void PropertiesChanged(TControl&) override { Apply(); }
  void TextChanged(TControl&) override { ApplyText(); }
  // The window's width changed: the control takes its place in the stretched layout.
  void Place() { ApplyBounds(); }

  TControl& Control() const { return control_; }
  HWND Handle() const { return hwnd_; }
  // Whether the text the window reports as changed is the model's own.
  bool Assigning() const { return assigning_; }
  TFormWindow& Window() const { return window_; }
  // The window procedure a subclassed window passes its messages on to.
  WNDPROC BaseProc() const { return base_proc_; }

  // The window is made where the layout puts it, so that applying the
  // model's properties afterwards has nothing left to move. It is made
  // without its text, which Apply puts in as any later text: a window name
  // of 32,767 characters or more makes CreateWindowEx fail, where the
  // window's text may be as long as the model's.
  void Create(HWND parent, const char* window_class, DWORD style, DWORD ex_style) {
    if (control_.Visible()) style |= WS_VISIBLE;
    applied_bounds_ = WantedBounds();
    hwnd_ = CreateWindowExA(ex_style, window_class, "", WS_CHILD | style, applied_bounds_.left,
                            applied_bounds_.top, applied_bounds_.width, applied_bounds_.height,
                            parent, reinterpret_cast<HMENU>(INT_PTR(ControlId(control_))),
                            GetModuleHandleA(nullptr), nullptr);
    if (hwnd_ == nullptr) {
      throw std::runtime_error("Cannot create the window of " + control_.Name() + " (error " +
                               std::to_string(GetLastError()) + ")");
    }
  }

  // Gives the window `proc` in front of its own; the peer is the window's
  // user data. Put in with the A functions, the window stays the ANSI
  // window it was made, and `proc` passes its messages on with
  // CallWindowProcA.
  void Subclass(WNDPROC proc) {
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    base_proc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
  }

  // Each property is passed on only when the window does not show it yet:
  // every message costs, under Wine a round trip to its server.
  virtual void Apply() {
    ApplyFont();
    ApplyText();
    ApplyBounds();
    if (bool(IsWindowEnabled(hwnd_)) != control_.Enabled()) EnableWindow(hwnd_, control_.Enabled());
    if (bool(GetWindowLongPtrA(hwnd_, GWL_STYLE) & WS_VISIBLE) != control_.Visible()) {
      ShowWindow(hwnd_, control_.Visible() ? SW_SHOWNA : SW_HIDE);
    }
    // A window nobody sees yet is painted whole when it appears.
    if (IsWindowVisible(hwnd_)) InvalidateRect(hwnd_, nullptr, TRUE);
  }

  // The control's hint, for the tooltip; only edit boxes show one.
  virtual void ApplyHint() {}

  // The colours the control paints with, asked by WM_CTLCOLOR*.
  LRESULT Colors(HDC dc) {
    const COLORREF background = ToColorRef(control_.Color());
    SetTextColor(dc, static_cast<COLORREF>(
                         ReadableOn(static_cast<TColor>(ToColorRef(control_.Font().Color())),
                                    static_cast<TColor>(background))));
    SetBkColor(dc, background);
    return reinterpret_cast<LRESULT>(window_.fonts_and_brushes_.BrushFor(control_.Color()));
  }

 protected:
  virtual void ApplyText() {
    if (WindowText(hwnd_) == control_.Text()) return;
    assigning_ = true;
    SetWindowTextA(hwnd_, control_.Text().c_str());
    assigning_ = false;
  }
  void ApplyFont() {
    HFONT font = window_.FontFor(control_.Font());
    if (font == applied_font_) return;
    applied_font_ = font;
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // Where the window belongs: the model's bounds, scaled, and stretched as wide as the window
  // has been made (TWidthStretch).
  virtual TBounds WantedBounds() const {
    const TStretch stretch = window_.stretch_.Of(control_);
    return {window_.Scaled(control_.Left()) + stretch.move, window_.Scaled(control_.Top()),
            window_.Scaled(control_.Width()) + stretch.widen, window_.Scaled(control_.Height())};
  }
  virtual void ApplyBounds() {
    const TBounds wanted = WantedBounds();
    if (wanted == applied_bounds_) return;
    applied_bounds_ = wanted;
    MoveWindow(hwnd_, wanted.left, wanted.top, wanted.width, wanted.height, TRUE);
  }

  TControl& control_;
  TFormWindow& window_;
  HWND hwnd_ = nullptr;
  bool assigning_ = false;
  HFONT applied_font_ = nullptr;  // the font the window was last given
  TBounds applied_bounds_;        // where the window was last put
  WNDPROC base_proc_ = nullptr;
};

class TLabelPeer : public TWin32Peer {
 public:
  using TWin32Peer::TWin32Peer;

 protected:
  void ApplyText() override {
    TWin32Peer::ApplyText();
    ApplyBounds();
  }
  // A label is as wide as its caption: a stand-in face may need a few pixels
  // more than the layout's, and a clipped caption helps nobody.
  TBounds WantedBounds() const override {
    TBounds bounds = TWin32Peer::WantedBounds();
    bounds.width = std::max(bounds.width, window_.TextWidth(control_.Font(), control_.Text()));
    return bounds;
  }
};

class TEditPeer : public TWin32Peer {
 public:
  TEditPeer(TEdit& edit, TFormWindow& window) : TWin32Peer(edit, window), edit_(edit) {}

  void Apply() override {
    if (((GetWindowLongPtrA(hwnd_, GWL_STYLE) & ES_READONLY) != 0) != edit_.ReadOnly()) {
      SendMessageA(hwnd_, EM_SETREADONLY, edit_.ReadOnly(), 0);
    }
    LONG_PTR style = GetWindowLongPtrA(hwnd_, GWL_STYLE);
    const LONG_PTR wanted = edit_.TabStop() ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    if (wanted != style) SetWindowLongPtrA(hwnd_, GWL_STYLE, wanted);
    TWin32Peer::Apply();
    // Narrow margins: the layout's boxes are sized for their figures with
    // the classic edit box's two pixels, less than a new font's default.
    // A new font brings its own margins, so they are set again after one.
    const WORD margin = WORD(window_.Scaled(1));
    if (margin != applied_margin_ || applied_font_ != margin_font_) {
      applied_margin_ = margin;
      margin_font_ = applied_font_;
      SendMessageA(hwnd_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                   MAKELPARAM(margin, margin));
    }
    ApplyHint();
  }

  // The box reported a change of its text that the model did not make: the
  // user's, or automation's (WM_SETTEXT, EM_REPLACESEL). A result box is
  // nobody's to change, and puts its figure back, as in the Qt window.
  void UserChanged() {
    // The EDIT reports a change of the text it holds already, too: another program writing that
    // very text (WM_SETTEXT), Wine's undo a second time. Nothing changed, and nothing runs, as in
    // the Qt window, whose boxes report no such change.
    const std::string text = WindowText(hwnd_);
    if (text == edit_.Text()) return;
    if (edit_.ReadOnly()) {
      ApplyText();
      return;
    }
    edit_.UserEdit(text);
  }

  // Whether `message` pastes into the box: WM_PASTE (Ctrl+V, the context
  // menu's Paste), or Shift+Insert, which the EDIT pastes on without one.
  // A result box is left to the EDIT, which pastes nothing into it.
  bool Pastes(UINT message, WPARAM w) const {
    if (edit_.ReadOnly()) return false;
    return message == WM_PASTE ||
           (message == WM_KEYDOWN && w == VK_INSERT && GetKeyState(VK_SHIFT) < 0);
  }

  // A one-line box takes what is pasted into it up to its first line break,
  // as the Qt window's boxes do: a cell or a line copied elsewhere brings its
  // line end along. The EDIT itself cuts only at a line feed, and a carriage
  // return alone would make the figure no number and be saved with it. An
  // empty clipboard changes nothing.
  void Paste() {
    if (!OpenClipboard(hwnd_)) return;
    bool found = false;
    std::wstring line;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
        found = true;
        // Another program's memory: read no further than it reaches, ended or not.
        const wchar_t* const last = text + GlobalSize(data) / sizeof(wchar_t);
        const wchar_t* end = text;
        while (end != last && *end != L'\0' && *end != L'\r' && *end != L'\n') ++end;
        line.assign(text, end);
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    // As the EDIT's own paste: undoable, cut at the box's limit, one EN_CHANGE.
    if (found) SendMessageW(hwnd_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line.c_str()));
  }

  // The box's name for screen readers and its tooltip, once the window has
  // been painted: nobody can hover over a box or read it out before that.
  void ApplyHint() override {
    if (!window_.painted_once_) return;
    ApplyName();
    HWND tooltip = window_.Tooltip();
    if (tooltip == nullptr) return;
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    // Not subclassed: the window relays the mouse to the tooltip itself
    // (PreTranslate), and the boxes' messages take no detour.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = window_.Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    const std::string hint = edit_.ShowHint() ? FigureHint(edit_) : std::string();
    if (hint == shown_hint_) return;
    const bool had_tool = !shown_hint_.empty();
    shown_hint_ = hint;
    tool.lpszText = shown_hint_.data();
    if (had_tool && !hint.empty()) {
      SendMessageA(tooltip, TTM_UPDATETIPTEXTA, 0, LPARAM(&tool));
    } else if (had_tool) {
      SendMessageA(tooltip, TTM_DELTOOLA, 0, LPARAM(&tool));
    } else {
      SendMessageA(tooltip, TTM_ADDTOOLA, 0, LPARAM(&tool));
    }
  }

 protected:
  // A result box's tooltip carries its figure.
  void ApplyText() override {
    const bool assigned = WindowText(hwnd_) != control_.Text();
    TWin32Peer::ApplyText();
    if (assigned && ViewReturnsToStart(TBoxMoment::kAssigned)) ViewFromStart(hwnd_);
    if (edit_.ReadOnly()) ApplyHint();
  }

 private:
  // An edit box has no caption of its own: screen readers name it after the
  // static text just before it among its siblings. The layout's labels head
  // their group box, before all its boxes, so each box gets a label of its
  // own there, never shown, holding its whole hint: its name and its unit
  // ("Wort volume, gallons"). The Qt window gives the unit as the box's
  // description; the EDIT has none, and the documented way to give it one,
  // a Dynamic Annotation (IAccPropServices::SetHwndPropStr), is not
  // implemented by Wine, so it could not be read back where the tests run.
  void ApplyName() {
    const std::string& name = edit_.Hint();
    if (name_label_ == nullptr) {
      if (name.empty()) return;
      HWND before = GetWindow(hwnd_, GW_HWNDPREV);
      name_label_ =
          CreateWindowExA(0, "STATIC", name.c_str(), WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                          GetParent(hwnd_), nullptr, GetModuleHandleA(nullptr), nullptr);
      if (name_label_ == nullptr) return;
      SetWindowPos(name_label_, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    } else if (name != shown_name_) {
      SetWindowTextA(name_label_, name.c_str());
    }
    shown_name_ = name;
  }

  TEdit& edit_;
  std::string shown_hint_;
  HWND name_label_ = nullptr;  // destroyed with its parent
  std::string shown_name_;
  WORD applied_margin_ = 0;
  HFONT margin_font_ = nullptr;  // the font the margins were set after
};

class TFormPeer : public TWin32Peer {
 public:
  TFormPeer(TForm& form, TFormWindow& window, HWND hwnd) : TWin32Peer(form, window), form_(form) {
    hwnd_ = hwnd;
  }
  void Apply() override {
    ApplyText();
    ApplyBounds();
    if (bool(IsWindowEnabled(hwnd_)) != form_.Enabled()) EnableWindow(hwnd_, form_.Enabled());
    if (form_.Showing() && bool(IsWindowVisible(hwnd_)) != form_.Visible()) {
      ShowWindow(hwnd_, form_.Visible() ? SW_SHOW : SW_HIDE);
    }
  }

 protected:
  // Only a change of the model's bounds moves the window: whatever else
  // changes must not undo where the user has put it. The layout's size is
  // the outer one, frame included, scaled; its position is the screen's.
  void ApplyBounds() override {
    const TBounds bounds{form_.Left(), form_.Top(), form_.Width(), form_.Height()};
    if (bounds == applied_) return;
    applied_ = bounds;
    MoveWindow(hwnd_, form_.Left(), form_.Top(), window_.Scaled(form_.Width()),
               window_.Scaled(form_.Height()), TRUE);
  }

 private:
  TForm& form_;
  TBounds applied_{-1, -1, -1, -1};
};

// ---- The window.

TFormWindow::TFormWindow(TForm& form, int dots_per_inch) : form_(form) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  const std::string class_name(form.ClassType().ClassName());
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  if (!GetClassInfoExA(instance, class_name.c_str(), &window_class)) {
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = &StaticWindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = class_name.c_str();
    window_class.hIcon =
        static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                      GetSystemMetrics(SM_CYICON), 0));
    window_class.hIconSm = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON,
                                                         GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), 0));
    RegisterClassExA(&window_class);
  }

  const bool fixed_dpi = dots_per_inch > 0;
  dpi_ = fixed_dpi ? dots_per_inch : WindowDotsPerInch(nullptr);
  hwnd_ = CreateWindowExA(WS_EX_CONTROLPARENT, class_name.c_str(), form.Caption().c_str(),
                          WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, form.Left(), form.Top(),
                          Scaled(form.Width()), Scaled(form.Height()), nullptr, nullptr, instance,
                          this);
  if (hwnd_ == nullptr) throw std::runtime_error("Cannot create the window");
  LiveWindows().push_back(this);
  if (!fixed_dpi) dpi_ = WindowDotsPerInch(hwnd_);

  try {
    peers_.push_back(std::make_unique<TFormPeer>(form_, *this, hwnd_));
    Build(form_, hwnd_);
    for (auto& peer : peers_) {
      peer->Control().SetPeer(peer.get());
      peer->Apply();
    }
    LabelsBehindFrames(hwnd_);
  } catch (...) {
    // No destructor runs for a window half made: what is made goes here.
    TakeDown();
    throw;
  }
}

TFormWindow::~TFormWindow() { TakeDown(); }

void TFormWindow::TakeDown() {
  auto& live = LiveWindows();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  for (auto& peer : peers_) peer->Control().SetPeer(nullptr);
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
  DestroyWindow(hwnd_);
  peers_.clear();
}

// Children are made in their tab order, each container's before its
// contents, so that the order of the windows is the order Tab walks.
void TFormWindow::Build(TControl& control, HWND parent) {
  auto* container = dynamic_cast<TWinControl*>(&control);
  if (container == nullptr) return;
  std::vector<TControl*> children = container->Controls();
  std::stable_sort(children.begin(), children.end(), [](TControl* a, TControl* b) {
    auto* wa = dynamic_cast<TWinControl*>(a);
    auto* wb = dynamic_cast<TWinControl*>(b);
    // Labels take no focus; they go first, where they stand in nobody's way.
    if (wa == nullptr || wb == nullptr) return wa == nullptr && wb != nullptr;
    return wa->TabOrder() < wb->TabOrder();
  });
  for (TControl* child : children) {
    if (auto* edit = dynamic_cast<TEdit*>(child)) {
      auto peer = std::make_unique<TEditPeer>(*edit, *this);
      peer->Create(parent, "EDIT",
                   ES_AUTOHSCROLL | (edit->TabStop() ? WS_TABSTOP : 0) |
                       (edit->ReadOnly() ? ES_READONLY : 0),
                   WS_EX_CLIENTEDGE);
      // EditProc goes in front of the EDIT's own procedure: it cuts a paste at its first line
      // break (Paste), and keeps what the box shows of a text too long for it (BoxViewProc).
      peer->Subclass(&EditProc);
      peers_.push_back(std::move(peer));
    } else if (auto* box = dynamic_cast<TGroupBox*>(child)) {
      auto peer = std::make_unique<TWin32Peer>(*box, *this);
      // A group box holds its controls, as the layout has them: it passes
      // their notifications on to the window, and Tab walks into it. It is
      // subclassed the plain way, through its window procedure: comctl32's
      // subclassing looks its data up in a window property on every message.
      peer->Create(parent, "BUTTON", BS_GROUPBOX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                   WS_EX_CONTROLPARENT);
      peer->Subclass(&GroupBoxProc);
      HWND handle = peer->Handle();
      peers_.push_back(std::move(peer));
      Build(*box, handle);
    } else if (dynamic_cast<TLabel*>(child) != nullptr) {
      auto peer = std::make_unique<TLabelPeer>(*child, *this);
      peer->Create(parent, "STATIC", SS_LEFT | SS_NOPREFIX, 0);
      peers_.push_back(std::move(peer));
    }
  }
}

HWND TFormWindow::ControlHandle(std::string_view name) const {
  for (const auto& peer : peers_) {
    if (peer->Control().Name() == name) return peer->Handle();
  }
  return nullptr;
}

TWin32Peer* TFormWindow::PeerOf(HWND hwnd) const {
  if (hwnd == nullptr) return nullptr;
  for (const auto& peer : peers_) {
    if (peer->Handle() == hwnd) return peer.get();
  }
  return nullptr;
}

int TFormWindow::Scaled(int design_pixels) const {
  return wortwise::MulDiv(design_pixels, dpi_, kDesignPixelsPerInch);
}

HFONT TFormWindow::FontFor(const TFont& font) { return fonts_and_brushes_.FontFor(font, dpi_); }

int TFormWindow::TextWidth(const TFont& font, const std::string& text) {
  return fonts_and_brushes_.TextWidth(font, dpi_, text);
}

LRESULT TFormWindow::EraseBackground(HWND hwnd, HDC dc, TColor color) {
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, fonts_and_brushes_.BrushFor(color));
  return TRUE;
}

void TFormWindow::Show(int show_command) {
  form_.Show();
  ShowWindow(hwnd_, show_command);
  UpdateWindow(hwnd_);
  if (focus_ == nullptr) focus_ = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  if (focus_ != nullptr && GetActiveWindow() == hwnd_) SetFocus(focus_);
  if (!painted_once_) {
    painted_once_ = true;
    AfterFirstFrame();
  }
}

// What the first frame does not need, done once the window has been painted:
// nobody sees a difference.
void TFormWindow::AfterFirstFrame() {
  // The icon for the title bar and the task bar, picked from the sizes the
  // program carries; told to the window itself, so the task list sees it.
  // Until now the class's icons, the same pictures, stood for it.
  SendMessageA(hwnd_, WM_SETICON, ICON_BIG, LPARAM(GetClassLongPtrA(hwnd_, GCLP_HICON)));
  SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, LPARAM(GetClassLongPtrA(hwnd_, GCLP_HICONSM)));
  // The tooltip is a window of its own, and nobody can hover over a box
  // before it is there to see; nor can a screen reader read out a box's name
  // before it is there (ApplyHint).
  tooltip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  if (tooltip_ != nullptr) SendMessageA(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scaled(400));
  for (auto& peer : peers_) peer->ApplyHint();
}

bool TFormWindow::PreTranslate(MSG& message) {
  if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
  // The tooltip learns of the mouse from here, for the boxes' hints.
  if (tooltip_ != nullptr && message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST) {
    SendMessageA(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&message));
  }
  return IsDialogMessageA(hwnd_, &message) != FALSE;
}

void TFormWindow::CloseRequested() {
  TCloseAction action = caHide;
  CatchAll([&] { action = form_.Close(); });
  switch (action) {
    case caNone:
      return;
    case caMinimize:
      ShowWindow(hwnd_, SW_MINIMIZE);
      return;
    case caHide:
    case caFree:
      closed_ = true;
      ShowWindow(hwnd_, SW_HIDE);
      if (on_closed_) on_closed_();
      return;
  }
}

// The session ends (logoff, shutdown): the figures are saved as at a close,
// even while an error box is up, and no further box may hold up the end.
void TFormWindow::EndSession() {
  SetSessionEnding(true);
  if (closed_) return;
  closed_ = true;
  CatchAll([&] { form_.Close(); });
  if (on_closed_) on_closed_();
}

// The extra width goes to the boxes.
void TFormWindow::Stretch(int client_width) {
  RECT outer, client;
  GetWindowRect(hwnd_, &outer);
  GetClientRect(hwnd_, &client);
  const int frame = int((outer.right - outer.left) - (client.right - client.left));
  const int extra = std::max(0, client_width - (Scaled(form_.Width()) - frame));
  if (extra == stretch_.Extra()) return;
  stretch_ = TWidthStretch(form_, extra);
  for (auto& peer : peers_) {
    if (peer->Handle() != hwnd_) peer->Place();
  }
}

void TFormWindow::DpiChanged(int dpi, const RECT* suggested) {
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  // Stretched again for the new size, which comes after.
  stretch_ = TWidthStretch();
  // The old fonts stay selected into the boxes until the new ones are.
  fonts_and_brushes_.RetireFonts();
  for (auto& peer : peers_) {
    if (peer->Handle() != hwnd_) peer->Apply();
  }
  fonts_and_brushes_.DeleteRetiredFonts();
  if (suggested != nullptr) {
    SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (tooltip_ != nullptr) SendMessageA(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scaled(400));
}

bool TFormWindow::ChildMessage(UINT message, WPARAM w, LPARAM l, LRESULT& result) {
  switch (message) {
    case WM_COMMAND: {
      // Only a box reports a change of its text. Another program may send
      // the notification naming any window of ours, a label or a group box.
      auto* peer = dynamic_cast<TEditPeer*>(PeerOf(reinterpret_cast<HWND>(l)));
      if (peer == nullptr || HIWORD(w) != EN_CHANGE) return false;
      // The model's own assignments it has reported already; the user's
      // changes it learns of here, while this notification is processed.
      if (!peer->Assigning()) peer->UserChanged();
      result = 0;
      return true;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      TWin32Peer* peer = PeerOf(reinterpret_cast<HWND>(l));
      if (peer == nullptr) return false;
      result = peer->Colors(reinterpret_cast<HDC>(w));
      return true;
    }
    default:
      return false;
  }
}

LRESULT CALLBACK TFormWindow::StaticWindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(l);
    auto* self = static_cast<TFormWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TFormWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  // Every message is processed under the catch-all: an error that escapes
  // is shown, and the message counts as processed.
  CatchAll([&] {
    result =
        self != nullptr ? self->WindowProc(message, w, l) : DefWindowProcA(hwnd, message, w, l);
  });
  return result;
}

LRESULT CALLBACK TFormWindow::GroupBoxProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* peer = reinterpret_cast<TWin32Peer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  CatchAll([&] {
    TFormWindow* self = &peer->Window();
    // Until the window is taken down; then only the box's own handling.
    const bool live = GetWindowLongPtrA(self->hwnd_, GWLP_USERDATA) != 0;
    // A group box here holds its controls, so the window behind it, which
    // leaves its children out, does not paint its face: it paints it itself.
    if (message == WM_ERASEBKGND && live) {
      result = self->EraseBackground(hwnd, reinterpret_cast<HDC>(w), peer->Control().Color());
      return;
    }
    if (live && self->ChildMessage(message, w, l, result)) return;
    result = CallWindowProcA(peer->BaseProc(), hwnd, message, w, l);
  });
  return result;
}

LRESULT CALLBACK TFormWindow::EditProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* peer = reinterpret_cast<TEditPeer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!peer->Pastes(message, w)) return BoxViewProc(hwnd, message, w, l, peer->BaseProc());
  CatchAll([&] { peer->Paste(); });
  return 0;
}

LRESULT TFormWindow::WindowProc(UINT message, WPARAM w, LPARAM l) {
  LRESULT result = 0;
  if (ChildMessage(message, w, l, result)) return result;
  switch (message) {
    case WM_ERASEBKGND:
      return EraseBackground(hwnd_, reinterpret_cast<HDC>(w), form_.Color());
    case WM_CLOSE:
      CloseRequested();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (w != FALSE) EndSession();
      return 0;
    case WM_SETTINGCHANGE:
      // The "intl" broadcast and a plain one alike: the separator is read
      // again; the texts in the boxes stay as they are.
      ReadDecimalSeparator();
      break;
    case WM_DPICHANGED:
      DpiChanged(HIWORD(w), reinterpret_cast<const RECT*>(l));
      return 0;
    case WM_GETMINMAXINFO: {
      // No smaller than the layout: a smaller window would hide figures.
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      limits->ptMinTrackSize.x = Scaled(form_.Width());
      limits->ptMinTrackSize.y = Scaled(form_.Height());
      return 0;
    }
    case WM_SIZE:
      if (w != SIZE_MINIMIZED) Stretch(LOWORD(l));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
      } else if (!HIWORD(w)) {
        if (focus_ == nullptr || !IsWindow(focus_)) {
          focus_ = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
        }
        if (focus_ != nullptr) SetFocus(focus_);
      }
      return 0;
    case WM_SETFOCUS:
      if (focus_ != nullptr && IsWindow(focus_)) SetFocus(focus_);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd_, message, w, l);
}

// ---- The message loop.

namespace {

bool PreTranslateAny(MSG& message) {
  for (TFormWindow* window : LiveWindows()) {
    if (window->PreTranslate(message)) return true;
  }
  return false;
}

}  // namespace

int RunMessageLoop() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (PreTranslateAny(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (PreTranslateAny(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace wortwise
