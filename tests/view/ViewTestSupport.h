#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace wortwise {

// What an error box looked like while it was up.
struct ShownBox {
  std::string caption;
  std::string text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<QMessageBox::StandardButton> buttons;
  Qt::WindowModality modality = Qt::NonModal;
  Qt::TextFormat format = Qt::AutoText;
};

// Watches for modal message boxes and, unless told to leave them, records
// each one and clicks its OK button, as a user would. A box left alone is
// still closed after a few seconds, and counted, so that a test whose box
// nothing else closes fails instead of hanging.
class TBoxCloser {
 public:
  TBoxCloser();
  void SetClosing(bool closing) { closing_ = closing; }
  // Boxes left alone that had to be closed at the deadline.
  int forced = 0;
  // The box up now, if any.
  static QMessageBox* OpenBox();

  std::vector<ShownBox> shown;
  std::vector<std::string> Texts() const;
  // Runs once, while the next box is up; the box is clicked afterwards unless it has gone.
  std::function<void()> while_up;

 private:
  void Poll();
  QTimer timer_;
  bool closing_ = true;
  bool in_while_up_ = false;  // a box's while_up runs, and the loop with it
  QMessageBox* waiting_ = nullptr;
  QElapsedTimer waited_;
};

// Long enough for anything but a hang, on a machine as busy as may be.
constexpr int kHangDeadlineMs = 60000;

// An X server of its own (Xvfb) for running the program itself on a real
// display, which the tests can look at from outside (xwininfo, xprop).
class TVirtualDisplay {
 public:
  TVirtualDisplay();
  ~TVirtualDisplay();
  // Why the display could not be had; empty when it runs.
  const std::string& Missing() const { return missing_; }
  // ":N", for DISPLAY.
  const QString& Name() const { return name_; }
  // Waits until a window of exactly that title is shown on the display and
  // returns its id ("0x..."), or an empty text at the deadline.
  QString WaitForWindow(const QString& title, int deadline_ms = kHangDeadlineMs) const;
  // What `xwininfo -root -tree` prints: every window, with its title.
  std::string Windows() const;
  // What `xprop -id window property` prints.
  std::string Property(const QString& window, const char* property) const;

 private:
  QProcess server_;
  QString name_;
  std::string missing_;
};

}  // namespace wortwise
