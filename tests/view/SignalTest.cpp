#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "app/WortwiseForm.h"
#include "numeric/DecimalSeparator.h"
#include "registry/Registry.h"
#include "registry/SqliteStore.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ErrorBox.h"
#include "view/FormView.h"
#include "view/TerminationSignals.h"

namespace wortwise {
namespace {

int g_close_runs = 0;
void CountClose(TObject*, TObject*, TCloseAction&) { ++g_close_runs; }

class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().SetTitle("Wortwise");
    InstallErrorBox();
    TTerminationSignals::ResetRequested();
    g_close_runs = 0;
  }
  void TearDown() override {
    TTerminationSignals::ResetRequested();
    SetErrorDisplay(nullptr);
    Application().SetReleaseCapture(nullptr);
    SetDecimalSeparator('.');
  }
  // Sends `signal` to this process once the message loop runs again.
  static void RaiseSoon(int signal, int after_ms = 20) {
    QTimer::singleShot(after_ms, [signal] { raise(signal); });
  }
};

TEST_F(SignalTest, EachSignalClosesTheWindowAsTheUserWould) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    TTerminationSignals::ResetRequested();
    g_close_runs = 0;
    TFormWortwiseMain form(nullptr);
    form.OnClose = TMethod{ToMethodCode(&CountClose), &form};
    TFormView view(form);
    TTerminationSignals termination;
    bool closed = false;
    view.SetOnClosed([&] { closed = true; });
    termination.SetOnSignal([&] { view.Close(); });
    view.Show();
    RaiseSoon(signal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, kHangDeadlineMs));
    EXPECT_EQ(g_close_runs, 1);
    EXPECT_FALSE(view.Window()->isVisible());
  }
}

TEST_F(SignalTest, ASignalClosesAnOpenErrorBoxAndThenTheWindow) {
  TBoxCloser watcher;
  watcher.SetClosing(false);  // only the signal may close the box
  TFormWortwiseMain form(nullptr);
  form.OnClose = TMethod{ToMethodCode(&CountClose), &form};
  TFormView view(form);
  TTerminationSignals termination;
  bool closed = false;
  view.SetOnClosed([&] { closed = true; });
  termination.SetOnSignal([&] { view.Close(); });
  view.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.Window()));

  bool box_was_up = false;
  QTimer::singleShot(20, [&] {
    box_was_up = TBoxCloser::OpenBox() != nullptr;
    raise(SIGTERM);
  });
  // Typed into a hop box: the error box is up inside the change event.
  auto* hop = view.Widget("EditHopQuantity1");
  hop->setFocus();
  QTest::keyClicks(hop, "x");
  EXPECT_TRUE(box_was_up);
  EXPECT_EQ(watcher.forced, 0);
  EXPECT_EQ(TBoxCloser::OpenBox(), nullptr);
  // The close waits until the change event has finished.
  EXPECT_EQ(g_close_runs, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, kHangDeadlineMs));
  EXPECT_EQ(g_close_runs, 1);
  // Once closing, further errors open no box that would hold the close up.
  ShowErrorBox("Wortwise", "late.");
  EXPECT_EQ(TBoxCloser::OpenBox(), nullptr);
}

TEST_F(SignalTest, ASignalDuringAFailedStartUpClosesItsErrorBox) {
  TBoxCloser watcher;
  watcher.SetClosing(false);
  TTerminationSignals termination;
  SetDecimalSeparator(',');
  RaiseSoon(SIGTERM);
  // The creation handler fails and shows its box; nothing but the signal
  // closes it, and creation goes on as after any error box.
  auto form = std::make_unique<TFormWortwiseMain>(nullptr);
  EXPECT_TRUE(TTerminationSignals::Requested());
  EXPECT_EQ(watcher.forced, 0);
  EXPECT_EQ(TBoxCloser::OpenBox(), nullptr);
  form->OnClose = TMethod{ToMethodCode(&CountClose), form.get()};
  EXPECT_EQ(form->Close(), caHide);
  EXPECT_EQ(g_close_runs, 1);
}

// ---- The program itself.

bool HandlesSigterm(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("SigCgt:")) {
      const qulonglong caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
      return (caught >> (SIGTERM - 1)) & 1;
    }
  }
  return false;
}

// The program, started with its settings in `config` on a display of its
// own, runs until it is sent `signal`: as soon as it handles signals, or once
// a window titled `window_title` is shown.
struct ProgramRun {
  int exit_code = -1;
  bool normal_exit = false;
  std::string errors;
  std::string window_class;  // WM_CLASS of the awaited window
};

QProcessEnvironment ProgramEnvironment(const QString& config) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.remove("WAYLAND_DISPLAY");
  env.insert("XDG_CONFIG_HOME", config);
  return env;
}

ProgramRun RunProgramUntilSignal(const TVirtualDisplay& display, const QString& config, int signal,
                                 const QString& window_title = {}) {
  QProcess program;
  QProcessEnvironment env = ProgramEnvironment(config);
  env.insert("DISPLAY", display.Name());
  program.setProcessEnvironment(env);
  program.setProgram(WORTWISE_PROGRAM);
  program.start();
  ProgramRun run;
  if (!program.waitForStarted(kHangDeadlineMs)) return run;
  if (window_title.isEmpty()) {
    QElapsedTimer waited;
    waited.start();
    while (!HandlesSigterm(program.processId()) && waited.elapsed() < kHangDeadlineMs &&
           program.state() == QProcess::Running) {
      QTest::qWait(2);
    }
  } else {
    const QString window = display.WaitForWindow(window_title);
    if (!window.isEmpty()) {
      run.window_class = display.Property(window, "WM_CLASS");
    } else {
      ADD_FAILURE() << "no window \"" << window_title.toStdString() << "\" came up; there are\n"
                    << display.Windows();
    }
  }
  if (program.state() == QProcess::Running) kill(pid_t(program.processId()), signal);
  if (!program.waitForFinished(kHangDeadlineMs)) program.kill();
  run.normal_exit = program.exitStatus() == QProcess::NormalExit;
  run.exit_code = program.exitCode();
  run.errors = program.readAllStandardError().toStdString();
  return run;
}

std::string StoredText(const QString& config, const char* key, const char* name) {
  TRegistry registry(
      std::make_unique<SqliteStore>((config + "/wortwise/registry.db").toStdString()));
  if (!registry.OpenKey(key, false)) return "(no key)";
  return registry.ValueExists(name) ? registry.ReadString(name) : "(no value)";
}

constexpr const char* kGrainKey = "Software\\Quorvik\\Wortwise\\Grain";
constexpr const char* kWortKey = "Software\\Quorvik\\Wortwise\\Wort";

TEST_F(SignalTest, TheProgramSavesAndEndsWithExitCodeZeroOnEachSignal) {
  TVirtualDisplay display;
  if (!display.Missing().empty()) GTEST_SKIP() << display.Missing();
  const QString main_window = QString::fromLatin1(kMainCaption);
  struct Case {
    const char* what;
    int signal;
    QString window;  // sent once this window is up; at once without
  };
  const Case cases[] = {
      {"SIGTERM as soon as the program handles it", SIGTERM, {}},
      {"SIGTERM with the window up", SIGTERM, main_window},
      {"SIGINT with the window up", SIGINT, main_window},
      {"SIGHUP with the window up", SIGHUP, main_window},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir config;
    const ProgramRun run = RunProgramUntilSignal(display, config.path(), c.signal, c.window);
    EXPECT_TRUE(run.normal_exit) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // What closing the window keeps: the first run's figures.
    EXPECT_EQ(StoredText(config.path(), kGrainKey, "Grain 1"), "20");
    // Task bars and window managers know the program by its name.
    if (!c.window.isEmpty()) {
      EXPECT_EQ(run.window_class, "WM_CLASS(STRING) = \"wortwise\", \"Wortwise\"\n");
    }
  }
}

// Qt ends the program itself when the display goes away (a logout without a session manager, a
// dropped ssh -X link); the figures are saved all the same.
TEST_F(SignalTest, TheProgramSavesWhenItsDisplayGoesAway) {
  auto display = std::make_unique<TVirtualDisplay>();
  if (!display->Missing().empty()) GTEST_SKIP() << display->Missing();
  QTemporaryDir config;
  QProcess program;
  QProcessEnvironment env = ProgramEnvironment(config.path());
  env.insert("DISPLAY", display->Name());
  program.setProcessEnvironment(env);
  program.setProgram(WORTWISE_PROGRAM);
  program.start();
  ASSERT_TRUE(program.waitForStarted(kHangDeadlineMs));
  ASSERT_FALSE(display->WaitForWindow(QString::fromLatin1(kMainCaption)).isEmpty());
  display.reset();
  if (!program.waitForFinished(kHangDeadlineMs)) program.kill();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(StoredText(config.path(), kGrainKey, "Grain 1"), "20")
      << program.readAllStandardError().toStdString();
}

// A Wayland compositor of its own, with no screen (weston's headless back end), for one program.
class TWaylandCompositor {
 public:
  TWaylandCompositor() {
    if (QStandardPaths::findExecutable("weston").isEmpty()) {
      missing_ = "weston is not installed (make deps)";
      return;
    }
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       "/platforms/libqwayland-generic.so")) {
      missing_ = "Qt's Wayland platform is not installed (make deps)";
      return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    compositor_.setProcessEnvironment(env);
    compositor_.setProcessChannelMode(QProcess::MergedChannels);
    compositor_.start("weston", {"--backend=headless-backend.so", "--socket=" + kSocket,
                                 "--idle-time=0", "--no-config"});
    compositor_.waitForStarted(kHangDeadlineMs);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(runtime_.path() + "/" + kSocket) && waited.elapsed() < kHangDeadlineMs &&
           compositor_.state() == QProcess::Running) {
      QTest::qWait(20);
    }
    if (!QFile::exists(runtime_.path() + "/" + kSocket)) {
      missing_ = "weston did not start: " + compositor_.readAll().toStdString();
    }
  }
  ~TWaylandCompositor() { Stop(); }
  const std::string& Missing() const { return missing_; }

  // What a program needs to show its windows here, and only here.
  void Give(QProcessEnvironment& env) const {
    env.remove("DISPLAY");
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.insert("WAYLAND_DISPLAY", kSocket);
    env.insert("QT_QPA_PLATFORM", "wayland");
  }
  void Stop() {
    if (compositor_.state() == QProcess::NotRunning) return;
    compositor_.terminate();
    if (!compositor_.waitForFinished(kHangDeadlineMs)) compositor_.kill();
    compositor_.waitForFinished(kHangDeadlineMs);
  }

 private:
  static inline const QString kSocket = "wayland-wortwise-test";
  QTemporaryDir runtime_;
  QProcess compositor_;
  std::string missing_;
};

// Over Wayland, Qt ends the program at once when the compositor goes away (a logout, a compositor
// that crashed); the figures are saved all the same.
TEST_F(SignalTest, TheProgramSavesWhenItsWaylandCompositorGoesAway) {
  TWaylandCompositor compositor;
  if (!compositor.Missing().empty()) GTEST_SKIP() << compositor.Missing();
  QTemporaryDir config;
  QProcess program;
  QProcessEnvironment env = ProgramEnvironment(config.path());
  compositor.Give(env);
  // The protocol's log on the error output: the compositor's first configure event for the
  // window's surface says it is shown, the message loop running.
  env.insert("WAYLAND_DEBUG", "client");
  program.setProcessEnvironment(env);
  program.setProgram(WORTWISE_PROGRAM);
  program.start();
  ASSERT_TRUE(program.waitForStarted(kHangDeadlineMs));
  QByteArray log;
  QElapsedTimer waited;
  waited.start();
  const QRegularExpression configured(R"(xdg_surface@\d+\.configure\()");
  while (!QString::fromLatin1(log).contains(configured) && waited.elapsed() < kHangDeadlineMs &&
         program.state() == QProcess::Running) {
    program.waitForReadyRead(100);
    log += program.readAllStandardError();
  }
  ASSERT_TRUE(QString::fromLatin1(log).contains(configured)) << log.right(2000).toStdString();
  compositor.Stop();
  if (!program.waitForFinished(kHangDeadlineMs)) program.kill();
  log += program.readAllStandardError();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_TRUE(log.contains("The Wayland connection")) << log.right(2000).toStdString();
  EXPECT_EQ(StoredText(config.path(), kGrainKey, "Grain 1"), "20") << log.right(2000).toStdString();
}

TEST_F(SignalTest, TheProgramClosesItsStartUpErrorBoxOnASignal) {
  TVirtualDisplay display;
  if (!display.Missing().empty()) GTEST_SKIP() << display.Missing();
  // A remembered volume that is no number: the creation handler's first
  // calculation fails and the program shows its box before the window.
  QTemporaryDir config;
  {
    TRegistry registry(
        std::make_unique<SqliteStore>((config.path() + "/wortwise/registry.db").toStdString()));
    ASSERT_TRUE(registry.OpenKey(kWortKey, true));
    registry.WriteString("Volume", "abc");
  }
  // Sent once the box is up, captioned with the program's title.
  const ProgramRun run = RunProgramUntilSignal(display, config.path(), SIGTERM, "Wortwise");
  EXPECT_TRUE(run.normal_exit) << run.errors;
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_FALSE(run.window_class.empty()) << "the box never came up";
  // The box was closed by the signal, not shown on the error output instead.
  EXPECT_EQ(run.errors.find("is not a valid floating point value"), std::string::npos)
      << run.errors;
  // The close went on to save, as closing the window does.
  EXPECT_EQ(StoredText(config.path(), kWortKey, "Volume"), "abc");
  EXPECT_EQ(StoredText(config.path(), kGrainKey, "Grain 1"), "20");
}

TEST_F(SignalTest, WithoutADisplayTheProgramSaysSoAndFails) {
  const struct {
    const char* what;
    const char* display;   // null: not set
    const char* platform;  // null: not set
    std::string message;
  } cases[] = {
      {"no display named", nullptr, nullptr,
       "wortwise: cannot start: there is no graphical display: neither DISPLAY nor "
       "WAYLAND_DISPLAY is set.\n"},
      {"a display that is not there", ":4093", nullptr,
       "wortwise: cannot start: the graphical display cannot be opened (DISPLAY=:4093).\n"},
      // Desktops set a list of window systems to try, some with options.
      {"no display, a list of display platforms", nullptr, "wayland;;XCB:nomitshm",
       "wortwise: cannot start: there is no graphical display: neither DISPLAY nor "
       "WAYLAND_DISPLAY is set.\n"},
      {"a platform that is no display's", ":4093", "nosuchplatform;xcb",
       "wortwise: cannot start: the window system QT_QPA_PLATFORM=nosuchplatform;xcb cannot be "
       "started.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir config;
    QProcess program;
    QProcessEnvironment env = ProgramEnvironment(config.path());
    env.remove("DISPLAY");
    if (c.display != nullptr) env.insert("DISPLAY", c.display);
    if (c.platform != nullptr) env.insert("QT_QPA_PLATFORM", c.platform);
    // As a session gives it, where a Wayland client looks for its compositor.
    QTemporaryDir runtime;
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    program.setProcessEnvironment(env);
    program.setProgram(WORTWISE_PROGRAM);
    program.start();
    ASSERT_TRUE(program.waitForFinished(kHangDeadlineMs));
    // An ordinary failing exit: no abort, no core dump.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardError().toStdString(), c.message);
  }
}

}  // namespace
}  // namespace wortwise
