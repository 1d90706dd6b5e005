#include "view/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdio>

#include "controls/Application.h"
#include "view/TerminationSignals.h"

namespace wortwise {

namespace {

// The window made active again after the last box. Activation travels
// through the window system, so when errors come one after the other it may
// not have arrived by the time the next box opens.
QPointer<QWidget> g_reactivated;

}  // namespace

void ShowErrorBox(const std::string& caption, const std::string& text) {
  if (TTerminationSignals::Requested()) {
    // The program is closing on a signal: a box now would hold up the close
    // until somebody clicks it, which at logout nobody will.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return;
  }
  QPointer<QWidget> previous = QApplication::activeWindow();
  if (previous == nullptr || qobject_cast<QMessageBox*>(previous) != nullptr) {
    previous = g_reactivated;
  }
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok);
  box.setObjectName("ErrorBox");
  // The text quotes what the user typed, which must never be read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  if (previous != nullptr && previous->isVisible()) {
    previous->activateWindow();
    g_reactivated = previous;
  }
}

void ReleaseCapture() {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWidget* grabber = QWidget::keyboardGrabber()) grabber->releaseKeyboard();
}

void InstallErrorBox() {
  Application().SetErrorDisplay(&ShowErrorBox);
  Application().SetReleaseCapture(&ReleaseCapture);
}

}  // namespace wortwise
