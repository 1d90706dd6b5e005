/*
 * Keeps the state of a form's controls apart from their painting and publishes it as named
 * properties. Setters typically compare, store and then tell the peer, if there is one, so
 * assigning an unchanged value sends no notice. Parents and children hold plain pointers to each
 * other, which SetParent and the destructors keep in step, and fonts run down that tree to the
 * controls that follow their parent. An edit's text also fires OnChange; CreateHandle decides
 * where an error in that handler ends: with the assigning code before it, in the error display
 * after it.
 */
#include "controls/Controls.h"

#include <algorithm>
#include <optional>

#include "controls/Application.h"

namespace wortwise {

namespace {

// ---- Published properties, shared by the classes that publish them.

using C = TControl;
constexpr TPropInfo kLeft = OrdProp<&C::Left, &C::SetLeft>("Left", kTypeInteger);
constexpr TPropInfo kTop = OrdProp<&C::Top, &C::SetTop>("Top", kTypeInteger);
constexpr TPropInfo kWidth = OrdProp<&C::Width, &C::SetWidth>("Width", kTypeInteger);
constexpr TPropInfo kHeight = OrdProp<&C::Height, &C::SetHeight>("Height", kTypeInteger);
constexpr TPropInfo kColor = OrdProp<&C::Color, &C::SetColor>("Color", kTypeTColor);
constexpr TPropInfo kParentFont =
    OrdProp<&C::ParentFont, &C::SetParentFont>("ParentFont", kTypeBoolean);
constexpr TPropInfo kCursor = OrdProp<&C::Cursor, &C::SetCursor>("Cursor", kTypeTCursor);
constexpr TPropInfo kEnabled = OrdProp<&C::Enabled, &C::SetEnabled>("Enabled", kTypeBoolean);
constexpr TPropInfo kVisible = OrdProp<&C::Visible, &C::SetVisible>("Visible", kTypeBoolean);
constexpr TPropInfo kHint = StrProp<&C::Hint, &C::SetHint>("Hint", kTypeString);
constexpr TPropInfo kShowHint = OrdProp<&C::ShowHint, &C::SetShowHint>("ShowHint", kTypeBoolean);
constexpr TPropInfo kCaption = StrProp<&C::Caption, &C::SetCaption>("Caption", kTypeTCaption);

// A control always has its font: assigning one copies it, and there is no
// assigning none.
constexpr TPropInfo kFont{
    .name = "Font",
    .type = &kTypeTFont,
    .get_object = [](TObject& o) -> TObject* { return &static_cast<C&>(o).Font(); },
    .set_object =
        [](TObject& o, TObject* font) {
          if (font == nullptr) throw EPropertyError("Property Font cannot be emptied");
          // The casts are unchecked: the object must be a TControl and the font a TFont.
          static_cast<C&>(o).SetFont(static_cast<const TFont&>(*font));
        },
};

using W = TWinControl;
constexpr TPropInfo kTabOrder = OrdProp<&W::TabOrder, &W::SetTabOrder>("TabOrder", kTypeTTabOrder);
constexpr TPropInfo kTabStop = OrdProp<&W::TabStop, &W::SetTabStop>("TabStop", kTypeBoolean);

using E = TEdit;
constexpr TPropInfo kText = StrProp<&E::Text, &E::SetText>("Text", kTypeTCaption);
constexpr TPropInfo kReadOnly = OrdProp<&E::ReadOnly, &E::SetReadOnly>("ReadOnly", kTypeBoolean);
constexpr TPropInfo kOnChange = MethodProp<&E::OnChange>("OnChange", kTypeTNotifyEvent);

constexpr TPropInfo kOnCreate = MethodProp<&TForm::OnCreate>("OnCreate", kTypeTNotifyEvent);
constexpr TPropInfo kOnClose = MethodProp<&TForm::OnClose>("OnClose", kTypeTCloseEvent);

constexpr const TPropInfo* kControlProperties[] = {
    &kLeft,       &kTop,    &kWidth,   &kHeight,  &kColor, &kFont,
    &kParentFont, &kCursor, &kEnabled, &kVisible, &kHint,  &kShowHint,
};
constexpr const TPropInfo* kLabelProperties[] = {&kCaption};
// The tab properties are listed here and for the edit, not for TWinControl, so a form does not
// publish them.
constexpr const TPropInfo* kGroupBoxProperties[] = {&kCaption, &kTabOrder, &kTabStop};
constexpr const TPropInfo* kEditProperties[] = {&kText, &kReadOnly, &kTabOrder, &kTabStop,
                                                &kOnChange};
constexpr const TPropInfo* kFormProperties[] = {&kCaption, &kOnCreate, &kOnClose};

}  // namespace

void CallNotify(const TMethod& event, TObject* sender) {
  // The code pointer is stored with its type erased and must be cast back to the type it was
  // registered with; calling it as another type is undefined.
  if (event.Assigned()) reinterpret_cast<TNotifyCode>(event.code)(event.data, sender);
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner), font_(std::make_unique<TFont>()) {
  // Hooked up once the font exists, so building it does not pass for a font set on the control.
  font_->OnChange = [this] { FontChanged(); };
}

// Takes the control out of its parent's list, which would otherwise keep a dangling pointer.
TControl::~TControl() { SetParent(nullptr); }

void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  // Must precede FollowParentFont, which reads parent_. With a null parent the control keeps the
  // font it last had.
  parent_ = parent;
  if (parent_ != nullptr) {
    parent_->children_.push_back(this);
    if (parent_font_) FollowParentFont();
  }
  Changed();
}

// The four single setters end here too, so moving and resizing in one call sends one notice
// instead of up to four.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed();
}

void TControl::SetText(std::string_view text) {
  if (text == text_) return;
  text_ = text;
  Changed();
}

void TControl::SetColor(TColor color) {
  if (color_ == color) return;
  color_ = color;
  Changed();
}

void TControl::SetParentFont(bool v) {
  if (parent_font_ == v) return;
  parent_font_ = v;
  // Switching off keeps the present font. Switching on copies the parent's, and the peer hears of
  // it through FontChanged.
  if (parent_font_) FollowParentFont();
}

void TControl::FollowParentFont() {
  if (parent_ == nullptr) return;
  // Assign reports back through FontChanged; without this flag, that would take the copy for a
  // font of the control's own and end the following.
  following_parent_font_ = true;
  font_->Assign(parent_->Font());
  following_parent_font_ = false;
}

void TControl::FontChanged() {
  // A font set on the control itself ends its following the parent's.
  if (!following_parent_font_) parent_font_ = false;
  Changed();
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    // Each child's copy runs its own FontChanged, so a change on the form reaches a label inside a
    // group box. A group box with its own font stops it there.
    for (TControl* child : self->Controls()) {
      if (child->ParentFont()) child->FollowParentFont();
    }
  }
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor_ == cursor) return;
  cursor_ = cursor;
  Changed();
}

void TControl::SetEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  Changed();
}

void TControl::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  Changed();
}

void TControl::SetHint(std::string_view hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  Changed();
}

void TControl::SetShowHint(bool v) {
  if (show_hint_ == v) return;
  show_hint_ = v;
  Changed();
}

void TControl::Changed() {
  if (peer_ != nullptr) peer_->PropertiesChanged(*this);
}

const TClass& TControl::StaticClass() {
  static const TClass kClass("TControl", &TComponent::StaticClass(), kControlProperties);
  return kClass;
}

// ---- TWinControl

TWinControl::~TWinControl() {
  // Walks a copy, because SetParent erases the child from children_. The children are detached,
  // not deleted, and this must happen while children_ still exists.
  for (TControl* child : std::vector<TControl*>(children_)) child->SetParent(nullptr);
}

void TWinControl::SetTabOrder(int v) {
  if (tab_order_ == v) return;
  tab_order_ = v;
  Changed();
}

void TWinControl::SetTabStop(bool v) {
  if (tab_stop_ == v) return;
  tab_stop_ = v;
  Changed();
}

// Labels are passed over, having no window. A child parented later is not reached until this runs
// again.
void TWinControl::CreateHandle() {
  handle_allocated_ = true;
  for (TControl* child : children_) {
    if (auto* w = dynamic_cast<TWinControl*>(child)) w->CreateHandle();
  }
}

const TClass& TWinControl::StaticClass() {
  static const TClass kClass("TWinControl", &TControl::StaticClass());
  return kClass;
}

const TClass& TLabel::StaticClass() {
  static const TClass kClass("TLabel", &TControl::StaticClass(), kLabelProperties);
  return kClass;
}

const TClass& TGroupBox::StaticClass() {
  static const TClass kClass("TGroupBox", &TWinControl::StaticClass(), kGroupBoxProperties);
  return kClass;
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetColor(clWindow);
  SetTabStop(true);
}

void TEdit::SetText(std::string_view text) {
  // An equal text ends here without an event, which also stops handlers that write to each other's
  // boxes once the texts settle.
  if (text == TControl::Text()) return;
  // Stored and passed to the peer before the event, so the handler already reads the new text.
  StoreText(text);
  if (Peer() != nullptr) Peer()->TextChanged(*this);
  if (HandleAllocated()) {
    ChangeNotification();
  } else {
    // No window yet: the event runs inside the assignment and its error
    // passes to whoever assigned the text.
    CallNotify(OnChange, this);
  }
}

// No comparison, and no word to the peer, since the change came from the user. Errors go to the
// error display even before the box has its window.
void TEdit::UserEdit(std::string_view text) {
  StoreText(text);
  ChangeNotification();
}

void TEdit::ChangeNotification() {
  CatchAll([this] { CallNotify(OnChange, this); });
}

namespace {

// The hint split at its last ", ": the name before it and the unit after it, or all name.
struct HintParts {
  std::string_view name;
  // Unset when the hint has no separator; empty when it ends in one.
  std::optional<std::string_view> unit;
};

HintParts SplitHint(std::string_view hint) {
  constexpr std::string_view separator = ", ";
  // The last separator counts, so a name may hold commas: in "Grain, crushed, pounds" it is at 14,
  // giving "Grain, crushed" and, from 16, "pounds".
  const std::size_t comma = hint.rfind(separator);
  if (comma == std::string_view::npos) return {hint, std::nullopt};
  return {hint.substr(0, comma), hint.substr(comma + separator.size())};
}

}  // namespace

// The view points into the caller's hint and must not outlive it.
std::string_view HintName(std::string_view hint) { return SplitHint(hint).name; }

std::string_view HintUnit(std::string_view hint) {
  return SplitHint(hint).unit.value_or(std::string_view());
}

std::string FigureHint(const TEdit& edit) {
  const std::string& hint = edit.Hint();
  const std::string figure = edit.Text();
  // Read-only marks a result box. The box's width is not looked at here.
  if (!edit.ReadOnly() || figure.empty()) return hint;
  if (hint.empty()) return figure;
  const HintParts parts = SplitHint(hint);
  std::string text(parts.name);
  text += ": ";
  text += figure;
  if (parts.unit) {
    text += ' ';
    text += *parts.unit;
  }
  return text;
}

void TEdit::SetReadOnly(bool v) {
  if (read_only_ == v) return;
  read_only_ = v;
  Changed();
}

const TClass& TEdit::StaticClass() {
  static const TClass kClass("TEdit", &TWinControl::StaticClass(), kEditProperties);
  return kClass;
}

// ---- TForm

TForm::TForm(TComponent* owner) : TWinControl(owner) {}

void TForm::Show() {
  // Only the first Show creates windows; hiding the form later does not take them back.
  if (!HandleAllocated()) CreateHandle();
  SetVisible(true);
}

TCloseAction TForm::Close() {
  // The handler changes this by reference, so a value set before it throws still counts. Acting on
  // the result is left to the caller.
  TCloseAction action = caHide;
  if (OnClose.Assigned()) {
    CatchAll([&] { reinterpret_cast<TCloseCode>(OnClose.code)(OnClose.data, this, action); });
  }
  return action;
}

void TForm::DoCreate() {
  // While boxes have no window, an OnChange error from a text set in OnCreate cuts that handler
  // short and is shown here.
  CatchAll([this] { CallNotify(OnCreate, this); });
}

const TClass& TForm::StaticClass() {
  static const TClass kClass("TForm", &TWinControl::StaticClass(), kFormProperties);
  return kClass;
}

}  // namespace wortwise
