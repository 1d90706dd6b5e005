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

TEST_F(SignalTest, TheProgramEndsWithExitCodeZeroOnEachSignal) {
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
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    program.setProcessEnvironment(env);
    program.setProgram(WORTWISE_PROGRAM);
    program.start();
    ASSERT_TRUE(program.waitForStarted(5000));
    QElapsedTimer waited;
    waited.start();
    while (!HandlesSigterm(program.processId()) && waited.elapsed() < 10000) QTest::qWait(2);
    ASSERT_TRUE(HandlesSigterm(program.processId()));
    if (c.settle_ms > 0) QTest::qWait(c.settle_ms);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    kill(pid_t(program.processId()), c.signal);
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }
}

}  // namespace
}  // namespace wortwise
