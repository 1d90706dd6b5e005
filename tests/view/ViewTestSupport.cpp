/*
 * Gives view tests two helpers: one that answers modal message boxes while the test itself is
 * blocked inside them, and one that runs a private X server and looks at its windows from outside.
 * The first works from a short repeating timer, which the box's own event loop keeps firing. The
 * second starts the server in its constructor and leaves either a display name or a reason for
 * having none, so the reason has to be checked before the name is used. Its queries each run a
 * command-line tool and read the text it prints.
 */
#include "tests/view/ViewTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <utility>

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
  if (in_while_up_ || box == nullptr || !box->isVisible()) return;
  if (!closing_) {
    if (box != waiting_) {
      waiting_ = box;
      waited_.start();
    }
    // The clock restarts when a different box comes up. A box closed here counts in forced but is
    // not added to shown.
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
  if (while_up) {
    in_while_up_ = true;
    // Emptied before the call, so the callback can set a new while_up for the next box.
    std::exchange(while_up, nullptr)();
    in_while_up_ = false;
    // The pointer is compared first: if the callback closed the box, it may no longer exist and
    // must not be dereferenced.
    if (OpenBox() != box || !box->isVisible()) return;
  }
  if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
    ok->click();
  } else {
    box->reject();
  }
}

namespace {

// Runs one of the X tools against `display` and gives its output.
QString RunTool(const QString& display, const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.setProgram(tool);
  process.setArguments(QStringList{"-display", display} + arguments);
  process.start();
  // Also false when the tool could not start, so callers get an empty text then too.
  if (!process.waitForFinished(kHangDeadlineMs)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

}  // namespace

TVirtualDisplay::TVirtualDisplay() {
  for (const char* tool : {"Xvfb", "xwininfo", "xprop"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      missing_ = std::string(tool) + " is missing: run 'make deps'";
      return;
    }
  }
  // The server picks a free display number and writes it to its output. By
  // default it resets whenever its last client leaves, and a program that
  // connects during the reset is refused: -noreset keeps it up throughout.
  server_.setProgram("Xvfb");
  server_.setArguments(
      {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"});
  server_.setProcessChannelMode(QProcess::SeparateChannels);
  server_.start();
  QElapsedTimer waited;
  waited.start();
  QByteArray number;
  // The number may arrive in pieces, and only the newline shows it is complete: "9" then "9\n"
  // gives ":99".
  while (!number.contains('\n') && waited.elapsed() < kHangDeadlineMs &&
         server_.state() != QProcess::NotRunning) {
    server_.waitForReadyRead(100);
    number += server_.readAllStandardOutput();
  }
  if (!number.contains('\n')) {
    missing_ = "Xvfb did not start: " + server_.readAllStandardError().toStdString();
    return;
  }
  name_ = ":" + QString::fromLatin1(number.trimmed());
}

TVirtualDisplay::~TVirtualDisplay() {
  if (server_.state() == QProcess::NotRunning) return;
  server_.terminate();
  if (!server_.waitForFinished(kHangDeadlineMs)) server_.kill();
  server_.waitForFinished();
}

QString TVirtualDisplay::WaitForWindow(const QString& title, int deadline_ms) const {
  // xwininfo -tree names each window: 0x400007 "title": ("wortwise" "Wortwise") ...
  const QString quoted = " \"" + title + "\":";
  QElapsedTimer waited;
  waited.start();
  // Looks at least once, even with a deadline of 0. The deadline is checked only between rounds.
  do {
    const QString tree = RunTool(name_, "xwininfo", {"-root", "-tree"});
    for (const QString& line : tree.split('\n')) {
      const qsizetype at = line.indexOf(quoted);
      // An id must precede the title: for `  0x400007 "title": ...` the match is at 10, and the
      // trimmed left part is "0x400007".
      if (at <= 0) continue;
      // Found is not yet shown: the window must be mapped.
      const QString id = line.left(at).trimmed();
      if (RunTool(name_, "xwininfo", {"-id", id}).contains("IsViewable")) return id;
    }
    QTest::qWait(20);
  } while (waited.elapsed() < deadline_ms);
  return {};
}

std::string TVirtualDisplay::Windows() const {
  return RunTool(name_, "xwininfo", {"-root", "-tree"}).toStdString();
}

std::string TVirtualDisplay::Property(const QString& window, const char* property) const {
  return RunTool(name_, "xprop", {"-id", window, QString::fromLatin1(property)}).toStdString();
}

}  // namespace wortwise
