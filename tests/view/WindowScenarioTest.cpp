// The window scenario table (tests/scenarios/) against the Qt window, on an X server of its own
// (Xvfb): the real window, key strokes delivered to the focused box, the clipboard of the
// display, the error box, the accessible interface's writes, the locale watcher and the
// termination signal a logout sends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/WortwiseForm.h"
#include "controls/Application.h"
#include "numeric/DecimalSeparator.h"
#include "numeric/Extended.h"
#include "tests/scenarios/ScenarioRunner.h"
#include "tests/view/ViewTestSupport.h"
#include "view/BoxView.h"
#include "view/ErrorBox.h"
#include "view/FormView.h"
#include "view/LocaleWatcher.h"
#include "view/TerminationSignals.h"

namespace wortwise {
namespace {

using scenarios::Act;
using scenarios::SeenError;

class TQtDriver : public scenarios::TWindowDriver {
 public:
  TQtDriver() : locale_file_(locale_dir_.filePath("locale.conf").toStdString()) {
    WriteLocale("LANG=de_DE.UTF-8\n");
    watcher_ = std::make_unique<TLocaleWatcher>(std::vector<std::string>{locale_file_}, [this] {
      ReadDecimalSeparatorFrom({locale_file_});
    });
  }
  ~TQtDriver() override { Destroy(); }

  void Open(TFormWortwiseMain& form) override {
    closed_ = false;
    view_ = std::make_unique<TFormView>(form);
    view_->SetOnClosed([this] { closed_ = true; });
    termination_ = std::make_unique<TTerminationSignals>();
    termination_->SetOnSignal([this] { view_->Close(); });
    view_->Show();
    view_->Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_->Window()));
  }
  void Destroy() override {
    termination_.reset();
    view_.reset();
    TTerminationSignals::ResetRequested();
  }
  bool Closed() override {
    // A signal's close runs on the message loop, once the code it interrupted has gone on.
    if (!TTerminationSignals::Requested()) return closed_;
    return QTest::qWaitFor([this] { return closed_; }, kHangDeadlineMs);
  }

  std::string Shown(const std::string& box) override { return Line(box)->text().toStdString(); }
  // The character at the box's left edge, as the line edit maps a point to its text: the first
  // one, unless the text has scrolled left. The line edit scrolls as it paints.
  bool ShowsFromStart(const std::string& box) override {
    QLineEdit* line = Line(box);
    line->repaint();
    return line->cursorPositionAt(QPoint(0, line->height() / 2)) == 0;
  }
  bool ShowsMoreCue(const std::string& box) override {
    QLineEdit* line = Line(box);
    line->repaint();
    return ShowedMoreCue(*line);
  }
  int Scaled(int layout_pixels) override { return view_->Scaled(layout_pixels); }
  // Without a window manager the frame adds nothing; with one, what it adds is taken off.
  void Resize(int width, int height) override {
    QWidget* window = view_->Window();
    const QSize frame = window->frameGeometry().size() - window->size();
    window->resize(width - frame.width(), height - frame.height());
    ASSERT_TRUE(QTest::qWaitFor(
        [window] { return window->windowHandle()->geometry().size() == window->size(); },
        kHangDeadlineMs));
    QApplication::processEvents();
  }
  scenarios::Size OuterSize() override {
    const QSize size = view_->Window()->frameGeometry().size();
    return {size.width(), size.height()};
  }
  std::pair<int, int> Column(const std::string& control) override {
    QWidget* widget = view_->Widget(control);
    EXPECT_NE(widget, nullptr) << control;
    if (widget == nullptr) return {};
    return {widget->mapTo(view_->Window(), QPoint(0, 0)).x(), widget->width()};
  }
  std::string Focused() override {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName().toStdString() : "(none)";
  }
  void Focus(const std::string& box) override {
    Line(box)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Line(box)->hasFocus(); }, kHangDeadlineMs));
  }
  void Select(int from, int to) override {
    QLineEdit* line = FocusedLine();
    if (to < 0) to = static_cast<int>(line->text().size());
    if (from == to) {
      line->setCursorPosition(from);
    } else {
      line->setSelection(from, to - from);
    }
  }
  void Type(const std::string& text) override {
    QWidget* typed_into = FocusWidget();
    for (QChar c : QString::fromStdString(text)) {
      // An error box a key brought up has the focus until it is closed and the window is active
      // again, which the window system says in its own time.
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == typed_into; },
                                  kHangDeadlineMs));
      QWidget* focus = typed_into;
      if (c.unicode() < 0x80) {
        QTest::keyClick(focus, static_cast<char>(c.unicode()));
      } else {
        // A key of another keyboard layout: no key code Qt names, only its text.
        QTest::sendKeyEvent(QTest::Press, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  void SetClipboard(const std::string& text) override {
    QApplication::clipboard()->setText(QString::fromStdString(text));
  }
  std::string Clipboard() override { return QApplication::clipboard()->text().toStdString(); }
  void Key(Act act) override {
    QWidget* focus = FocusWidget();
    ASSERT_NE(focus, nullptr);
    switch (act) {
      case Act::kPaste:
        QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        break;
      case Act::kUndo:
        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
        break;
      case Act::kDelete:
        QTest::keyClick(focus, Qt::Key_Delete);
        break;
      case Act::kBackspace:
        QTest::keyClick(focus, Qt::Key_Backspace);
        break;
      case Act::kCut:
        QTest::keyClick(focus, Qt::Key_X, Qt::ControlModifier);
        break;
      case Act::kCopy:
        QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
        break;
      case Act::kTab:
        QTest::keyClick(focus, Qt::Key_Tab);
        break;
      case Act::kShiftTab:
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        break;
      default:
        FAIL() << "no key for that";
    }
  }
  void WriteFromOutside(const std::string& box, const std::string& text) override {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Line(box));
    ASSERT_NE(accessible, nullptr);
    accessible->setText(QAccessible::Value, QString::fromStdString(text));
  }
  // The system's default locale is named anew, in the file the watcher watches.
  void SettingsChange() override {
    WriteLocale("LANG=C.UTF-8\n");
    EXPECT_TRUE(QTest::qWaitFor([] { return DecimalSeparator() == '.'; }, kHangDeadlineMs));
  }
  void Close() override { view_->Close(); }
  // A logout ends the program with SIGTERM.
  void EndSession() override {
    raise(SIGTERM);
    if (QMessageBox* box = TBoxCloser::OpenBox()) {
      // The signal closes the box itself, and the window once the box's code has gone on.
      EXPECT_TRUE(QTest::qWaitFor([box] { return !box->isVisible(); }, kHangDeadlineMs));
      return;
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return closed_; }, kHangDeadlineMs));
  }
  void WhileNextErrorIsUp(std::function<void()> during) override {
    boxes_.while_up = std::move(during);
  }
  std::vector<SeenError> Errors() override {
    std::vector<SeenError> seen;
    for (const ShownBox& box : boxes_.shown) {
      EXPECT_EQ(box.icon, QMessageBox::Critical) << box.text;
      EXPECT_EQ(box.buttons, std::vector<QMessageBox::StandardButton>{QMessageBox::Ok});
      EXPECT_EQ(box.modality, Qt::ApplicationModal);
      EXPECT_EQ(box.format, Qt::PlainText);
      seen.push_back({box.caption, box.text});
    }
    return seen;
  }
  void ForgetErrors() override { boxes_.shown.clear(); }

 private:
  QLineEdit* Line(const std::string& box) {
    auto* line = qobject_cast<QLineEdit*>(view_->Widget(box));
    EXPECT_NE(line, nullptr) << box;
    return line;
  }
  // The widget with the focus, once the window has it back from an error box.
  QWidget* FocusWidget() {
    if (!QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, kHangDeadlineMs)) {
      ADD_FAILURE() << "no widget has the focus";
    }
    return QApplication::focusWidget();
  }
  QLineEdit* FocusedLine() {
    auto* line = qobject_cast<QLineEdit*>(FocusWidget());
    EXPECT_NE(line, nullptr);
    return line;
  }
  void WriteLocale(const char* text) {
    QSaveFile file(QString::fromStdString(locale_file_));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    ASSERT_TRUE(file.commit());
  }

  QTemporaryDir locale_dir_;
  std::string locale_file_;
  std::unique_ptr<TLocaleWatcher> watcher_;
  TBoxCloser boxes_;
  std::unique_ptr<TFormView> view_;
  std::unique_ptr<TTerminationSignals> termination_;
  bool closed_ = false;
};

class WindowScenarioTest : public ::testing::TestWithParam<scenarios::Scenario> {
 protected:
  void SetUp() override {
    Application().SetTitle("Wortwise");
    InstallErrorBox();
  }
  void TearDown() override {
    SetErrorDisplay(nullptr);
    Application().SetReleaseCapture(nullptr);
    SetDecimalSeparator('.');
  }
};

TEST_P(WindowScenarioTest, Runs) {
  TQtDriver driver;
  scenarios::RunScenario(GetParam(), driver);
}

INSTANTIATE_TEST_SUITE_P(Qt, WindowScenarioTest, ::testing::ValuesIn(scenarios::WindowScenarios()),
                         [](const auto& info) { return scenarios::ScenarioName(info.param); });

// ---- An X server of this program's own, started before Qt connects to it.

pid_t g_server = 0;

void StopServer() {
  if (g_server <= 0) return;
  kill(g_server, SIGTERM);
  waitpid(g_server, nullptr, 0);
  g_server = 0;
}

// Starts Xvfb and gives its display name (":N"), or an empty text with the reason on stderr.
std::string StartServer() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  g_server = fork();
  if (g_server < 0) return {};
  if (g_server == 0) {
    close(pipe_fds[0]);
    // The server goes with this program, however it ends (a failed Qt assertion aborts it).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Its output is its own: it must not hold the test's output open.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(pipe_fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
           "1280x1024x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string number;
  char c = 0;
  // Xvfb writes the number once it takes clients; the read ends with its exit at the latest.
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipe_fds[0]);
  if (number.empty()) {
    std::fprintf(stderr, "Xvfb did not start (is it installed? run 'make deps')\n");
    StopServer();
    return {};
  }
  return ":" + number;
}

}  // namespace
}  // namespace wortwise

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const std::string display = wortwise::StartServer();
  if (display.empty()) return 2;
  std::atexit(&wortwise::StopServer);
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Nothing the tests do may reach the user's own settings.
  QTemporaryDir config;
  if (!config.isValid()) return 2;
  setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
  int code = 0;
  {
    QApplication app(argc, argv);
    wortwise::InitFloatingPoint();
    code = RUN_ALL_TESTS();
  }
  wortwise::StopServer();
  return code;
}
