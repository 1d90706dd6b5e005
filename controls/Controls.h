#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/Component.h"
#include "objects/Font.h"
#include "objects/Graphics.h"
#include "objects/TypeInfo.h"

namespace wortwise {

class TControl;
class TWinControl;

using TCursor = std::int16_t;
inline constexpr TCursor crDefault = 0;

inline constexpr TTypeInfo kTypeTCursor = IntegerType("TCursor", otSWord, -32768, 32767);
inline constexpr TTypeInfo kTypeTCaption = PlainType(tkLString, "TCaption");
// -1 stands for a control not in the tab order.
inline constexpr TTypeInfo kTypeTTabOrder = IntegerType("TTabOrder", otSWord, -1, 32767);

// An event handler that takes the sender.
using TNotifyCode = void (*)(TObject* self, TObject* sender);
inline TMethodCode ToMethodCode(TNotifyCode code) { return reinterpret_cast<TMethodCode>(code); }
inline TMethodEntry PublishedMethod(std::string_view name, TNotifyCode code) {
  return {name, ToMethodCode(code), &kTypeTNotifyEvent};
}
// Runs a notify event, if one is assigned.
void CallNotify(const TMethod& event, TObject* sender);

// What paints a control on screen. The models tell their peer what changed;
// without a peer (tests, start-up before the window is shown) nothing is
// painted and everything else works the same.
class TControlPeer {
 public:
  virtual ~TControlPeer() = default;
  // Position, size, caption, colour, font, flags: anything but an edit's text.
  virtual void PropertiesChanged(TControl& control) = 0;
  // An edit box's text was assigned by code.
  virtual void TextChanged(TControl& control) = 0;
};

// Publishes Left, Top, Width, Height, Color, Font, ParentFont, Cursor,
// Enabled, Visible, Hint and ShowHint; each kind of control adds its own.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  void SetBounds(int left, int top, int width, int height);

  // Captions and edit texts are one and the same text of the control.
  const std::string& Caption() const { return text_; }
  void SetCaption(std::string_view caption) { SetText(caption); }
  const std::string& Text() const { return text_; }
  virtual void SetText(std::string_view text);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFont& Font() { return *font_; }
  const TFont& Font() const { return *font_; }
  void SetFont(const TFont& font) { font_->Assign(font); }
  // Whether the control follows its parent's font.
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool v);

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view hint);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool v);

  TControlPeer* Peer() const { return peer_; }
  void SetPeer(TControlPeer* peer) { peer_ = peer; }

 protected:
  void Changed();
  void StoreText(std::string_view text) { text_ = text; }
  // Takes the parent's font while ParentFont holds.
  void FollowParentFont();

 private:
  void FontChanged();

 private:
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::string text_;
  TColor color_ = clBtnFace;
  std::unique_ptr<TFont> font_;
  bool parent_font_ = true;
  TCursor cursor_ = crDefault;
  bool enabled_ = true;
  bool visible_ = true;
  std::string hint_;
  bool show_hint_ = false;
  TControlPeer* peer_ = nullptr;
  bool following_parent_font_ = false;
};

// A control that gets a window of its own once it is shown.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner) : TControl(owner) {}
  ~TWinControl() override;

  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int v);
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool v);

  const std::vector<TControl*>& Controls() const { return children_; }

  // Whether the control has its window yet. Before it has, an edit box runs
  // its change event inside the assignment; after, inside the change
  // notification, where errors are shown and go no further.
  bool HandleAllocated() const { return handle_allocated_; }
  // Gives this control and every child its window.
  void CreateHandle();

 private:
  friend class TControl;
  std::vector<TControl*> children_;
  int tab_order_ = 0;
  bool tab_stop_ = false;
  bool handle_allocated_ = false;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner) : TControl(owner) {}
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }
};

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* owner) : TWinControl(owner) {}
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }
};

// A single-line edit box. A text assigned by code fires OnChange only when it
// differs from the current text; a change made by the user fires it each time.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  std::string Text() const { return TControl::Text(); }
  void SetText(std::string_view text) override;
  // The user changed the box's text to `text` (typing, pasting, deleting).
  void UserEdit(std::string_view text);

  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v);

  TMethod OnChange;

 private:
  void ChangeNotification();
  bool read_only_ = false;
};

// What a box shows of a text too long for it. A box without the focus shows its text from the
// first character: a figure cut at its end still reads from its head, and a figure whose head
// has scrolled out of sight reads as another figure. So leaving a box for another control
// returns its view to the start, and a text assigned by code is shown from its start, focused or
// not; entering a box may scroll it, as selecting all of it does. A window that goes inactive
// (another program's, the error box) keeps its box as it was, selection and caret, and gives it
// the focus back as it comes back: that box still counts as focused. While a box without the focus
// cannot show all of its text, a cue painted at its right edge says that more follows; with the
// focus, the text and the caret have the room. The cue is paint only: the text, what is copied,
// stored and read out stay whole.
enum class TBoxMoment : std::uint8_t { kAssigned, kEntered, kLeft };
constexpr bool ViewReturnsToStart(TBoxMoment moment) { return moment != TBoxMoment::kEntered; }
// Widths in pixels: the text's, and the room the box gives it.
constexpr bool ShowsMoreCue(bool focused, int text_width, int room) {
  return !focused && text_width > room;
}

// A box's hint reads "what it is, unit" ("Boil time of hop addition 1,
// minutes"): what it is names the box to a screen reader, which says the name,
// the box's role and its text, then the unit, so that the unit follows the
// figure. A hint without ", " is all name.
std::string_view HintName(std::string_view hint);
std::string_view HintUnit(std::string_view hint);
// What a box's tooltip and description tell: a result box too narrow for its
// figure gives the whole of it, with meaning and unit ("Bitterness of hop
// addition 1: 21.2103204316518 IBU"); any other box, or one still empty, its
// hint.
std::string FigureHint(const TEdit& edit);

enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseCode = void (*)(TObject* self, TObject* sender, TCloseAction& action);
inline TMethodCode ToMethodCode(TCloseCode code) { return reinterpret_cast<TMethodCode>(code); }
inline constexpr TTypeInfo kTypeTCloseEvent = PlainType(tkMethod, "TCloseEvent");
inline TMethodEntry PublishedMethod(std::string_view name, TCloseCode code) {
  return {name, ToMethodCode(code), &kTypeTCloseEvent};
}

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  int PixelsPerInch() const { return pixels_per_inch_; }
  void SetPixelsPerInch(int v) { pixels_per_inch_ = v; }

  // Gives every control its window, as showing the form does. With no
  // display attached this only changes that state.
  void Show();
  bool Showing() const { return HandleAllocated(); }

  // Runs OnClose with the action the form gives (caHide) and returns what
  // the handler left in it.
  TCloseAction Close();

  TMethod OnCreate;
  TMethod OnClose;

 protected:
  // Runs OnCreate under the creation catch-all: an escaping error is shown
  // and creation goes on.
  void DoCreate();

 private:
  int pixels_per_inch_ = kDesignPixelsPerInch;
};

}  // namespace wortwise
