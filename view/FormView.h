#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "controls/Controls.h"
#include "controls/WidthStretch.h"

class QCloseEvent;
class QRect;
class QSize;
class QWidget;

namespace wortwise {

class TQtPeer;
class TWindowWidget;

// Gives a form model and every control on it a Qt widget: the form a
// top-level window, group boxes QGroupBox, labels QLabel, edit boxes
// QLineEdit, each named after its control. The models stay the truth: the
// widgets show what the models hold, and an edit box tells its model of
// every change the user makes to its text.
//
// The view must be destroyed before the form it shows.
class TFormView {
 public:
  // Lays the form out for `pixels_per_inch`; 0 takes the screen's logical
  // resolution. The layout itself is designed at 96.
  explicit TFormView(TForm& form, int pixels_per_inch = 0);
  ~TFormView();
  TFormView(const TFormView&) = delete;
  TFormView& operator=(const TFormView&) = delete;

  QWidget* Window() const;
  // The widget of the control of that name; null when there is none.
  QWidget* Widget(std::string_view name) const;

  int PixelsPerInch() const { return pixels_per_inch_; }
  // A length of the design, in pixels at this view's resolution.
  int Scaled(int design_pixels) const;
  // Where a control's widget stands in its parent: the layout scaled, and stretched as wide as
  // the window has been made (TWidthStretch).
  QRect Placed(const TControl& control) const;

  // Shows the form: its controls get their windows, then the window appears
  // with its outer size as designed.
  void Show();
  // Closes the window as the user does. The form's OnClose decides; unless
  // it keeps the window open, the window hides and OnClosed runs.
  void Close();
  void SetOnClosed(std::function<void()> on_closed) { on_closed_ = std::move(on_closed); }

  // The widgets that take focus, in the order the Tab key walks them.
  const std::vector<QWidget*>& TabChain() const { return tab_chain_; }

 private:
  friend class TWindowWidget;
  friend class TFormPeer;
  void Build(TControl& control, QWidget* parent);
  void BuildTabChain(const TWinControl& parent);
  void CloseRequested(QCloseEvent& event);
  // Every control's properties onto its widget again.
  void ApplyAll();
  void FitOuterSize();
  // The controls placed again for the window's width.
  void Stretch();
  // The layout's size inside the window frame.
  QSize DesignClientSize() const;

  TForm& form_;
  int pixels_per_inch_;
  TWindowWidget* window_ = nullptr;
  std::vector<std::unique_ptr<TQtPeer>> peers_;
  std::vector<QWidget*> tab_chain_;
  std::function<void()> on_closed_;
  // What the window frame added when the outer size was last fitted.
  int frame_width_ = 0, frame_height_ = 0;
  TWidthStretch stretch_;
};

}  // namespace wortwise
