#include "view/FormView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "controls/Application.h"
#include "objects/Font.h"
#include "view/BoxView.h"
#include "view/EditAccessible.h"
#include "view/FontsAndColours.h"

namespace wortwise {

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

// ---- Peers: one per control, holding its widget.

class TQtPeer : public TControlPeer {
 public:
  TQtPeer(TControl& control, QWidget& widget, TFormView& view)
      : control_(control), widget_(widget), view_(view) {
    widget_.setObjectName(ToQString(control.Name()));
  }

  void PropertiesChanged(TControl&) override { Apply(); }
  void TextChanged(TControl&) override { ApplyText(); }
  // The window's width changed: the control takes its place in the stretched layout.
  void Place() { ApplyBounds(); }

  TControl& Control() const { return control_; }
  QWidget& Widget() const { return widget_; }

  // A peer sets its colour roles first, then calls this.
  virtual void Apply() {
    KeepReadable(widget_);
    SetFont(widget_, ToQFont(control_.Font(), view_.PixelsPerInch()));
    ApplyText();
    ApplyBounds();
    widget_.setEnabled(control_.Enabled());
    widget_.setVisible(control_.Visible());
    ApplyHint();
  }

 protected:
  // A screen reader says the hint's name, the box's role and text, then the
  // description, so the unit follows the figure ("Wort volume, edit, 11.5,
  // gallons").
  virtual void ApplyHint() {
    const std::string& hint = control_.Hint();
    TellHint(ToQString(HintName(hint)), ToQString(hint), ToQString(HintUnit(hint)));
  }
  // Qt tells a screen reader of every name and description set, changed or not, and the reader
  // says it: each is set once, and only when it changes.
  void TellHint(const QString& name, const QString& tooltip, const QString& description) {
    widget_.setToolTip(control_.ShowHint() ? tooltip : QString());
    if (widget_.accessibleName() != name) widget_.setAccessibleName(name);
    if (widget_.accessibleDescription() != description) {
      widget_.setAccessibleDescription(description);
    }
  }
  virtual void ApplyText() = 0;
  virtual void ApplyBounds() { widget_.setGeometry(view_.Placed(control_)); }

  TControl& control_;
  QWidget& widget_;
  TFormView& view_;
};

namespace {

// The layout places a group box's controls below a frame line that runs
// through the middle of the caption. Fusion and most desktop styles put the
// caption above the frame instead, which pushes the line into the boxes; the
// Windows style, built into Qt Widgets on every platform, draws it the way
// the layout expects.
QStyle* GroupBoxStyle() {
  static QStyle* style = [] {
    QStyle* s = QStyleFactory::create("Windows");
    if (s != nullptr) s->setParent(qApp);
    return s;
  }();
  return style;
}

class TGroupBoxPeer : public TQtPeer {
 public:
  TGroupBoxPeer(TGroupBox& box, QGroupBox& widget, TFormView& view)
      : TQtPeer(box, widget, view), box_(widget) {
    if (QStyle* style = GroupBoxStyle()) box_.setStyle(style);
  }
  void Apply() override {
    SetColorRole(widget_, QPalette::WindowText, control_.Font().Color());
    TQtPeer::Apply();
  }

 protected:
  void ApplyText() override {
    box_.setTitle(ToQString(control_.Caption()));
    ApplyHint();
  }
  // Left unnamed, a group box inside another would be read out under the outer one's caption:
  // Qt names a widget after the title of the group box it sits in. Each is named by its own.
  void ApplyHint() override {
    const std::string& hint = control_.Hint();
    TellHint(box_.title(), ToQString(hint), ToQString(HintUnit(hint)));
  }

 private:
  QGroupBox& box_;
};

class TLabelPeer : public TQtPeer {
 public:
  TLabelPeer(TLabel& label, QLabel& widget, TFormView& view)
      : TQtPeer(label, widget, view), label_(widget) {
    label_.setTextFormat(Qt::PlainText);
    label_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  void Apply() override {
    SetColorRole(widget_, QPalette::WindowText, control_.Font().Color());
    TQtPeer::Apply();
  }

 protected:
  void ApplyText() override {
    label_.setText(ToQString(control_.Caption()));
    ApplyBounds();
  }
  // A label is as wide as its caption: a stand-in face may need a few
  // pixels more than the layout's, and a clipped caption helps nobody.
  void ApplyBounds() override {
    TQtPeer::ApplyBounds();
    const int needed = label_.sizeHint().width();
    if (needed > label_.width()) label_.resize(needed, label_.height());
  }

 private:
  QLabel& label_;
};

// What a box takes from the user: Qt's own limit for a line edit. Laying out
// a megabyte on one line holds the window up for seconds, and a text that
// long is no figure anyway. A longer text its model holds (restored from the
// store) is shown whole all the same: box and model always hold the same text.
constexpr int kLongestTyped = 32767;

// A line edit that tells while an input method composes in it. Qt takes a selection out of the
// text as a composition starts, long before anything is typed; a box changes only when the
// composition is committed, as boxes elsewhere do.
class TLineEdit : public QLineEdit {
 public:
  explicit TLineEdit(QWidget* parent) : QLineEdit(parent), view_(*this) {}
  bool Composing() const { return composing_; }
  // Runs once a composition has ended; `committed` tells whether any of it was.
  void SetOnComposed(std::function<void(bool committed)> on_composed) {
    on_composed_ = std::move(on_composed);
  }
  // The selection (or the cursor) as the last composition found it.
  void SelectAsBefore() {
    if (selection_length_ > 0) {
      setSelection(selection_start_, selection_length_);
    } else {
      setCursorPosition(selection_start_);
    }
  }

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    view_.FocusOut(event->reason());
  }
  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    view_.Paint();
  }
  void inputMethodEvent(QInputMethodEvent* event) override {
    const bool was_composing = composing_;
    const bool composes = !event->preeditString().isEmpty();
    const bool commits = !event->commitString().isEmpty();
    if (composes && !was_composing) {
      selection_start_ = hasSelectedText() ? selectionStart() : cursorPosition();
      selection_length_ = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
      committed_ = false;
    }
    committed_ = committed_ || commits;
    // What an event commits is passed on at once, also when it goes on composing (one syllable
    // done, the next begun).
    composing_ = composes && !commits;
    QLineEdit::inputMethodEvent(event);
    composing_ = composes;
    if (was_composing && !composing_ && on_composed_) on_composed_(committed_);
  }

 private:
  bool composing_ = false;
  bool committed_ = false;  // since the composition began
  int selection_start_ = 0, selection_length_ = 0;
  std::function<void(bool)> on_composed_;
  TBoxView view_;
};

class TEditPeer : public TQtPeer {
 public:
  TEditPeer(TEdit& edit, TLineEdit& widget, TFormView& view)
      : TQtPeer(edit, widget, view), edit_(edit), line_(widget) {
    line_.setMaxLength(kLongestTyped);
    // A composition given up leaves the text as it was before it began.
    line_.SetOnComposed([this](bool committed) {
      if (!committed && line_.text().toStdString() != edit_.Text()) {
        ApplyText();
        line_.SelectAsBefore();
      }
    });
    // Only the user's changes: QLineEdit::setText, which shows the model's
    // own assignments, does not emit textEdited, so nothing is reported twice.
    QObject::connect(&line_, &QLineEdit::textEdited, &line_, [this](const QString& text) {
      if (line_.Composing()) return;
      const QString kept = OneLine(text);
      CatchAll([&] { edit_.UserEdit(kept.toStdString()); });
    });
    // Assistive technology and automation write through the box's accessible interface, which
    // calls setText: no textEdited, but the user's text all the same. Typing has passed its
    // text on by now (textEdited comes first), so the box and the model agree then.
    QObject::connect(&line_, &QLineEdit::textChanged, &line_, [this] {
      if (assigning_ || line_.Composing()) return;
      const std::string text = line_.text().toStdString();
      if (text == edit_.Text()) return;
      if (edit_.ReadOnly()) {
        ApplyText();  // a result box keeps its figure
        return;
      }
      CatchAll([&] { edit_.UserEdit(text); });
    });
  }
  void Apply() override {
    line_.setReadOnly(edit_.ReadOnly());
    line_.setFocusPolicy(edit_.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    SetColorRole(widget_, QPalette::Base, control_.Color());
    SetColorRole(widget_, QPalette::Text, control_.Font().Color());
    TQtPeer::Apply();
  }

 protected:
  // A one-line box takes what is pasted or dropped into it up to its first line break, as
  // one-line boxes do elsewhere: a cell or a line copied from another program brings its line
  // end along, which would make the figure no number and be saved with it. Only what this
  // edit put in is cut; a text the model already held is left as it is.
  QString OneLine(const QString& text) {
    const QString before = ToQString(edit_.Text());
    // What this edit put in is text[start, end). A paste, a drop or a commit leaves the cursor
    // at its end, with what followed it before after the cursor; a repeated character would
    // make a comparison of the two texts alone place it a character off.
    const qsizetype cursor = line_.cursorPosition();
    const qsizetype tail = text.size() - cursor;
    qsizetype end = 0;
    if (cursor >= 0 && tail >= 0 && tail <= before.size() &&
        QStringView(text).sliced(cursor) == QStringView(before).sliced(before.size() - tail)) {
      end = cursor;
    } else {
      qsizetype kept_end = 0;  // characters at the end, as they were
      while (kept_end < before.size() && kept_end < text.size() &&
             before[before.size() - 1 - kept_end] == text[text.size() - 1 - kept_end]) {
        ++kept_end;
      }
      end = text.size() - kept_end;
    }
    qsizetype start = 0;
    while (start < end && start < before.size() && before[start] == text[start]) ++start;
    qsizetype cut = start;
    while (cut < end && text[cut] != u'\n' && text[cut] != u'\r') ++cut;
    if (cut == end) return text;
    const QString kept = text.left(cut) + text.mid(end);
    assigning_ = true;
    line_.setText(kept);
    line_.setCursorPosition(static_cast<int>(cut));
    assigning_ = false;
    return kept;
  }

  void ApplyText() override {
    const QString text = ToQString(edit_.Text());
    if (line_.text() == text) return;
    // setText cuts a text at the box's limit: lift the limit first for a
    // longer one, and lower it again once a shorter one is in.
    const int limit = static_cast<int>(std::max<qsizetype>(kLongestTyped, text.size()));
    assigning_ = true;
    if (limit > line_.maxLength()) line_.setMaxLength(limit);
    line_.setText(text);
    if (limit < line_.maxLength()) line_.setMaxLength(limit);
    assigning_ = false;
    // setText leaves the end in view, and long results would lose their heads.
    if (ViewReturnsToStart(TBoxMoment::kAssigned)) line_.setCursorPosition(0);
    if (edit_.ReadOnly()) ApplyHint();
  }

  // A result box is too narrow for its figure: its tooltip and description
  // give the whole of it, with meaning and unit.
  void ApplyHint() override {
    if (!edit_.ReadOnly() || edit_.Text().empty()) return TQtPeer::ApplyHint();
    const QString full = ToQString(FigureHint(edit_));
    TellHint(ToQString(HintName(edit_.Hint())), full, full);
  }

 private:
  TEdit& edit_;
  TLineEdit& line_;
  bool assigning_ = false;  // the model's text is being put into the box
};

}  // namespace

class TWindowWidget : public QWidget {
 public:
  explicit TWindowWidget(TFormView& view)
      : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
        view_(view) {}

 protected:
  void closeEvent(QCloseEvent* event) override { view_.CloseRequested(*event); }
  bool event(QEvent* event) override {
    const bool handled = QWidget::event(event);
    // A new theme: the system colours are taken again, and each text is made readable on its
    // background from the layout's colours, not from what the last theme made of them.
    if (event->type() == QEvent::ApplicationPaletteChange) view_.ApplyAll();
    // The window manager adds its frame after the window is shown; the
    // designed size is the outer one, frame included.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) view_.FitOuterSize();
    if (event->type() == QEvent::Resize) view_.Stretch();
    return handled;
  }

 private:
  TFormView& view_;
};

namespace {

// What a screen reader reads of the window and its boxes, where Qt's own would not serve. Qt
// presents a plain top-level widget as a client area (a "filler" to a screen reader), and a
// reader moving to it says nothing of a window: presented as a window, it is a frame named by
// its caption. Each box answers through a text interface of its own (see EditAccessible.h).
QAccessibleInterface* AccessibleOf(const QString&, QObject* object) {
  if (auto* window = dynamic_cast<TWindowWidget*>(object)) {
    return new QAccessibleWidget(window, QAccessible::Window);
  }
  if (auto* edit = dynamic_cast<TLineEdit*>(object)) return new TEditAccessible(edit);
  return nullptr;
}

}  // namespace

class TFormPeer : public TQtPeer {
 public:
  TFormPeer(TForm& form, TWindowWidget& widget, TFormView& view)
      : TQtPeer(form, widget, view), form_(form) {}
  void Apply() override {
    SetColorRole(widget_, QPalette::Window, control_.Color());
    SetColorRole(widget_, QPalette::WindowText, control_.Font().Color());
    KeepReadable(widget_);
    SetFont(widget_, ToQFont(control_.Font(), view_.PixelsPerInch()));
    ApplyText();
    ApplyBounds();
    widget_.setEnabled(control_.Enabled());
    if (form_.Showing()) widget_.setVisible(control_.Visible());
  }

 protected:
  void ApplyText() override { widget_.setWindowTitle(ToQString(control_.Caption())); }
  void ApplyBounds() override {
    const Bounds bounds{control_.Left(), control_.Top(), control_.Width(), control_.Height()};
    // Only a change of the model's bounds moves the window: whatever else
    // changes must not undo where the user has put it.
    if (bounds == applied_) return;
    applied_ = bounds;
    widget_.move(control_.Left(), control_.Top());
    view_.frame_width_ = view_.frame_height_ = -1;
    view_.FitOuterSize();
  }

 private:
  struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
  };
  TForm& form_;
  Bounds applied_{-1, -1, -1, -1};
};

// ---- The view.

TFormView::TFormView(TForm& form, int pixels_per_inch) : form_(form) {
  if (pixels_per_inch <= 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    pixels_per_inch =
        screen != nullptr ? int(std::lround(screen->logicalDotsPerInch())) : kDesignPixelsPerInch;
  }
  pixels_per_inch_ = pixels_per_inch;

  [[maybe_unused]] static const bool accessible_installed =
      (QAccessible::installFactory(&AccessibleOf), true);
  window_ = new TWindowWidget(*this);
  peers_.push_back(std::make_unique<TFormPeer>(form_, *window_, *this));
  for (TControl* child : form_.Controls()) Build(*child, window_);
  for (auto& peer : peers_) {
    peer->Control().SetPeer(peer.get());
    peer->Apply();
  }

  BuildTabChain(form_);
  for (std::size_t i = 1; i < tab_chain_.size(); ++i) {
    QWidget::setTabOrder(tab_chain_[i - 1], tab_chain_[i]);
  }
  if (!tab_chain_.empty()) tab_chain_.front()->setFocus();
}

TFormView::~TFormView() {
  for (auto& peer : peers_) peer->Control().SetPeer(nullptr);
  delete window_;
}

void TFormView::Build(TControl& control, QWidget* parent) {
  if (auto* edit = dynamic_cast<TEdit*>(&control)) {
    peers_.push_back(std::make_unique<TEditPeer>(*edit, *new TLineEdit(parent), *this));
  } else if (auto* box = dynamic_cast<TGroupBox*>(&control)) {
    auto* widget = new QGroupBox(parent);
    peers_.push_back(std::make_unique<TGroupBoxPeer>(*box, *widget, *this));
    for (TControl* child : box->Controls()) Build(*child, widget);
  } else if (auto* label = dynamic_cast<TLabel*>(&control)) {
    peers_.push_back(std::make_unique<TLabelPeer>(*label, *new QLabel(parent), *this));
  }
}

// Tab walks each parent's windowed controls by TabOrder, and enters a
// container where the container itself stands in its parent's order.
void TFormView::BuildTabChain(const TWinControl& parent) {
  std::vector<const TWinControl*> ordered;
  for (const TControl* child : parent.Controls()) {
    if (auto* win = dynamic_cast<const TWinControl*>(child)) ordered.push_back(win);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const TWinControl* a, const TWinControl* b) {
    return a->TabOrder() < b->TabOrder();
  });
  for (const TWinControl* win : ordered) {
    if (win->TabStop()) {
      if (QWidget* widget = Widget(win->Name())) tab_chain_.push_back(widget);
    }
    BuildTabChain(*win);
  }
}

QWidget* TFormView::Window() const { return window_; }

QWidget* TFormView::Widget(std::string_view name) const {
  for (const auto& peer : peers_) {
    if (peer->Control().Name() == name) return &peer->Widget();
  }
  return nullptr;
}

int TFormView::Scaled(int design_pixels) const {
  return MulDiv(design_pixels, pixels_per_inch_, kDesignPixelsPerInch);
}

QRect TFormView::Placed(const TControl& control) const {
  const TStretch stretch = stretch_.Of(control);
  return QRect(Scaled(control.Left()) + stretch.move, Scaled(control.Top()),
               Scaled(control.Width()) + stretch.widen, Scaled(control.Height()));
}

// The extra width goes to the boxes. Until the window has been fitted to its frame, its size is
// the layout's.
void TFormView::Stretch() {
  const int extra = frame_width_ < 0 ? 0 : window_->width() - DesignClientSize().width();
  if (std::max(0, extra) == stretch_.Extra()) return;
  stretch_ = TWidthStretch(form_, extra);
  for (auto& peer : peers_) peer->Place();
}

QSize TFormView::DesignClientSize() const {
  return QSize(Scaled(form_.Width()) - std::max(0, frame_width_),
               Scaled(form_.Height()) - std::max(0, frame_height_));
}

void TFormView::Show() {
  form_.Show();
  window_->show();
  FitOuterSize();
}

void TFormView::Close() { window_->close(); }

void TFormView::ApplyAll() {
  for (auto& peer : peers_) peer->Apply();
}

void TFormView::CloseRequested(QCloseEvent& event) {
  TCloseAction action = caHide;
  CatchAll([&] { action = form_.Close(); });
  switch (action) {
    case caNone:
      event.ignore();
      return;
    case caMinimize:
      event.ignore();
      window_->showMinimized();
      return;
    case caHide:
    case caFree:
      event.accept();
      if (on_closed_) on_closed_();
      return;
  }
}

void TFormView::FitOuterSize() {
  if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
    return;
  }
  const QRect frame = window_->frameGeometry();
  const QRect client = window_->geometry();
  const int frame_width = frame.width() - client.width();
  const int frame_height = frame.height() - client.height();
  // Once fitted to a frame, the size is the user's to change.
  if (frame_width == frame_width_ && frame_height == frame_height_) return;
  frame_width_ = frame_width;
  frame_height_ = frame_height;
  // No smaller than the layout: a smaller window would hide figures.
  window_->setMinimumSize(DesignClientSize());
  window_->resize(DesignClientSize());
}

}  // namespace wortwise
