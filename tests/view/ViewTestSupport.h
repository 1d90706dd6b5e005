#pragma once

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
// each one and clicks its OK button, as a user would.
class TBoxCloser {
 public:
  TBoxCloser();
  void SetClosing(bool closing) { closing_ = closing; }
  // The box up now, if any.
  static QMessageBox* OpenBox();

  std::vector<ShownBox> shown;
  std::vector<std::string> Texts() const;

 private:
  void Poll();
  QTimer timer_;
  bool closing_ = true;
};

}  // namespace wortwise
