#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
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

 private:
  void Poll();
  QTimer timer_;
  bool closing_ = true;
  QMessageBox* waiting_ = nullptr;
  QElapsedTimer waited_;
};

}  // namespace wortwise
