// Wortwise: the brewing calculator's one window.

#include <QApplication>
#include <QIcon>
#include <memory>

#include "app/WortwiseForm.h"
#include "view/ErrorBox.h"
#include "view/FormView.h"
#include "view/LocaleWatcher.h"
#include "view/TerminationSignals.h"

namespace {

QIcon MainIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QString(":/icons/wortwise-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

// The program takes no arguments of its own; Qt reads its own from the
// command line (-platform, -style, ...).
int main(int argc, char* argv[]) {
  using namespace wortwise;

  // Before the form: an error in its creation handler is shown in a box,
  // before the window exists.
  QApplication qt(argc, argv);
  QApplication::setWindowIcon(MainIcon());
  // Lets a Wayland desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName("io.github.wortwise.Wortwise");
  TTerminationSignals termination;
  InstallErrorBox();

  std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
  if (TTerminationSignals::Requested()) {
    form->Close();
    return 0;
  }

  // Destroyed before the form, as the view requires.
  TFormView view(*form);
  TLocaleWatcher locale_watcher;
  view.SetOnClosed([] { QApplication::quit(); });
  termination.SetOnSignal([&view] { view.Close(); });
  view.Show();
  return qt.exec();
}
