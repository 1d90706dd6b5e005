#include "tests/view/ViewTestSupport.h"

#include <QAbstractButton>
#include <QApplication>

namespace wortwise {

TBoxCloser::TBoxCloser() {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
  timer_.start();
}

QMessageBox* TBoxCloser::OpenBox() {
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

std::vector<std::string> TBoxCloser::Texts() const {
  std::vector<std::string> texts;
  for (const ShownBox& box : shown) texts.push_back(box.text);
  return texts;
}

void TBoxCloser::Poll() {
  QMessageBox* box = OpenBox();
  if (box == nullptr || !box->isVisible()) return;
  if (!closing_) {
    if (box != waiting_) {
      waiting_ = box;
      waited_.start();
    }
    if (waited_.elapsed() < 5000) return;
    ++forced;
    box->reject();
    return;
  }
  ShownBox seen;
  seen.caption = box->windowTitle().toStdString();
  seen.text = box->text().toStdString();
  seen.icon = box->icon();
  for (QAbstractButton* button : box->buttons()) {
    seen.buttons.push_back(box->standardButton(button));
  }
  seen.modality = box->windowModality();
  seen.format = box->textFormat();
  shown.push_back(seen);
  if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
    ok->click();
  } else {
    box->reject();
  }
}

}  // namespace wortwise
