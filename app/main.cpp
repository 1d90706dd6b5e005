// Wortwise: the brewing calculator's one window.

#include <QApplication>
#include <QIcon>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/WortwiseForm.h"
#include "controls/Application.h"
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

// Qt ends the program with a fatal message, an abort and a core dump, when
// its window system cannot be reached: most often there is no graphical
// display at all (a login over ssh, a server). Until the application stands,
// its messages are held back; a fatal one becomes a plain statement of what
// is missing and an ordinary failing exit.
QtMessageHandler g_qt_handler = nullptr;

struct HeldMessage {
  QtMsgType type;
  QString text;
};
std::vector<HeldMessage> g_held;

// An environment variable's value, as far as a message needs it.
std::string Variable(const char* name) {
  constexpr std::size_t kShown = 200;
  const char* value = std::getenv(name);
  if (value == nullptr) return {};
  std::string text(value, strnlen(value, kShown + 1));
  if (text.size() > kShown) text.replace(kShown, std::string::npos, "...");
  return text;
}

// Whether QT_QPA_PLATFORM names only display window systems: a list such as "wayland;xcb", each
// entry perhaps with options after a colon ("xcb:nomitshm"). Qt reads the names in any case and
// passes over empty entries.
bool NamesDisplayPlatforms(const std::string& platform) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(platform.find(';', start), platform.size());
    const std::string entry = platform.substr(start, end - start);
    std::string name = entry.substr(0, entry.find(':'));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!name.empty() && name != "xcb" && name.rfind("wayland", 0) != 0) return false;
    if (end == platform.size()) return true;
    start = end + 1;
  }
}

void HoldStartUpMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtFatalMsg) {
    g_held.push_back({type, text});
    return;
  }
  const std::string x11 = Variable("DISPLAY"), wayland = Variable("WAYLAND_DISPLAY");
  const std::string platform = Variable("QT_QPA_PLATFORM");
  std::string why;
  if (!platform.empty() && !NamesDisplayPlatforms(platform)) {
    why = "the window system QT_QPA_PLATFORM=" + platform + " cannot be started";
  } else if (x11.empty() && wayland.empty()) {
    why = "there is no graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  } else {
    why = "the graphical display cannot be opened (";
    if (!x11.empty()) why += "DISPLAY=" + x11;
    if (!x11.empty() && !wayland.empty()) why += ", ";
    if (!wayland.empty()) why += "WAYLAND_DISPLAY=" + wayland;
    why += ")";
  }
  std::fprintf(stderr, "wortwise: cannot start: %s.\n", why.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Qt ends the program with exit() when its connection to the display breaks: the X server going
// away at a logout without a session manager, a dropped ssh -X link. The window is never closed
// then, so its figures are saved on the way out, as closing it saves them.
wortwise::TFormWortwiseMain* g_unclosed_form = nullptr;

void CloseFormAtExit() {
  // Qt's Wayland connection may say it broke from two threads at once, each then ending the
  // program: the second waits here until the first has saved. Recursive, for a message the
  // save itself brings.
  static std::recursive_mutex closing;
  const std::lock_guard<std::recursive_mutex> lock(closing);
  wortwise::TFormWortwiseMain* form = std::exchange(g_unclosed_form, nullptr);
  if (form == nullptr) return;
  // Without a display no box can be shown.
  wortwise::SetErrorDisplay([](const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  });
  form->Close();
}

// Over Wayland, Qt ends the program with _exit() when the compositor goes away (a logout, a
// compositor that crashed), right after it says so; no exit handler runs then, so its word is the
// last moment to save. A fatal message ends the program with an abort: the same.
void WatchLastMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg ||
      (type == QtWarningMsg && text.startsWith(QLatin1String("The Wayland connection")))) {
    CloseFormAtExit();
  }
  g_qt_handler(type, context, text);
}

}  // namespace

// The program takes no arguments of its own; Qt reads its own from the
// command line (-platform, -style, ...).
int main(int argc, char* argv[]) {
  using namespace wortwise;

  // Before the form: an error in its creation handler is shown in a box,
  // before the window exists.
  g_qt_handler = qInstallMessageHandler(&HoldStartUpMessage);
  QApplication qt(argc, argv);
  qInstallMessageHandler(&WatchLastMessage);
  for (const HeldMessage& held : g_held) {
    g_qt_handler(held.type, QMessageLogContext(), held.text);
  }
  g_held.clear();
  // Task bars, Qt's own dialogs and the session manager name the program.
  // The display name follows the application name as long as it is not set
  // on its own; set, Qt would append it to every window title, and the main
  // window's caption is the layout's.
  QApplication::setApplicationName("Wortwise");
  QApplication::setWindowIcon(MainIcon());
  // Lets a Wayland desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName("io.github.wortwise.Wortwise");
  TTerminationSignals termination;
  InstallErrorBox();

  std::unique_ptr<TFormWortwiseMain> form;
  std::unique_ptr<TFormView> view_made;
  try {
    form = CreateMainForm();
    if (TTerminationSignals::Requested()) {
      form->Close();
      return 0;
    }
    view_made = std::make_unique<TFormView>(*form);
  } catch (const std::exception& error) {
    // The window could not be made: shown as every other error is, and the program ends failing.
    Application().ShowException(error);
    return 1;
  }
  // Destroyed before the form, as the view requires.
  TFormView& view = *view_made;
  TLocaleWatcher locale_watcher;
  view.SetOnClosed([] {
    g_unclosed_form = nullptr;
    QApplication::quit();
  });
  termination.SetOnSignal([&view] { view.Close(); });
  g_unclosed_form = form.get();
  std::atexit(&CloseFormAtExit);
  view.Show();
  // A window manager makes a new window the active one; where none runs (a bare X display, a
  // kiosk), the window asks for it itself, or neither the keys nor a screen reader's focus would
  // reach its boxes.
  view.Window()->activateWindow();
  const int code = qt.exec();
  CloseFormAtExit();  // in case the loop ended some other way than by the window's close
  return code;
}
