#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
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

// The program, started with its settings in `config`, runs until it is
// sent `signal` `settle_ms` after it began handling signals.
struct ProgramRun {
  int exit_code = -1;
  bool normal_exit = false;
  std::string errors;
};

ProgramRun RunProgramUntilSignal(const QString& config, int signal, int settle_ms) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", config);
  program.setProcessEnvironment(env);
  program.setProgram(WORTWISE_PROGRAM);
  program.start();
  ProgramRun run;
  if (!program.waitForStarted(5000)) return run;
  QElapsedTimer waited;
  waited.start();
  while (!HandlesSigterm(program.processId()) && waited.elapsed() < 10000) QTest::qWait(2);
  if (settle_ms > 0) QTest::qWait(settle_ms);
  if (program.state() == QProcess::Running) kill(pid_t(program.processId()), signal);
  if (!program.waitForFinished(5000)) program.kill();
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
  struct Case {
    const char* what;
    int signal;
    int settle_ms;  // after the handler is in place
  };
  const Case cases[] = {
      {"SIGTERM as soon as the program handles it", SIGTERM, 0},
      {"SIGTERM with the window up", SIGTERM, 500},
      {"SIGINT with the window up", SIGINT, 500},
      {"SIGHUP with the window up", SIGHUP, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir config;
    const ProgramRun run = RunProgramUntilSignal(config.path(), c.signal, c.settle_ms);
    EXPECT_TRUE(run.normal_exit) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // What closing the window keeps: the first run's figures.
    EXPECT_EQ(StoredText(config.path(), kGrainKey, "Grain 1"), "20");
  }
}

TEST_F(SignalTest, TheProgramClosesItsStartUpErrorBoxOnASignal) {
  // A remembered volume that is no number: the creation handler's first
  // calculation fails and the program shows its box before the window.
  QTemporaryDir config;
  {
    TRegistry registry(
        std::make_unique<SqliteStore>((config.path() + "/wortwise/registry.db").toStdString()));
    ASSERT_TRUE(registry.OpenKey(kWortKey, true));
    registry.WriteString("Volume", "abc");
  }
  // Long enough for the box to be up: the box shown while a close is pending
  // goes to the error output instead.
  const ProgramRun run = RunProgramUntilSignal(config.path(), SIGTERM, 1500);
  EXPECT_TRUE(run.normal_exit) << run.errors;
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors.find("is not a valid floating point value"), std::string::npos)
      << run.errors;
  // The close went on to save, as closing the window does.
  EXPECT_EQ(StoredText(config.path(), kWortKey, "Volume"), "abc");
  EXPECT_EQ(StoredText(config.path(), kGrainKey, "Grain 1"), "20");
}

}  // namespace
}  // namespace wortwise
