/*
 * Carries a termination signal from its handler onto the Qt message loop through a socket pair.
 * The constructor opens the pair, publishes the write end in a global, watches the read end with a
 * notifier and only then installs the handler; the destructor starts by putting the earlier
 * handlers back. Received runs from the notifier and queues the callback.
 */
#include "view/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <stdexcept>

#include "controls/Application.h"

namespace wortwise {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Stays set after Received has run, until ResetRequested clears it.
volatile sig_atomic_t g_requested = 0;
// The write end of the socket pair, for the handler.
int g_write_fd = -1;
struct sigaction g_previous[std::size(kSignals)];

extern "C" void OnTerminationSignal(int) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved_errno = errno;
  g_requested = 1;
  const char byte = 1;
  // Non-blocking: when the socket is full a wake-up is pending anyway.
  [[maybe_unused]] const ssize_t n = write(g_write_fd, &byte, 1);
  errno = saved_errno;
}

}  // namespace

TTerminationSignals::TTerminationSignals() {
  // The global descriptor doubles as the mark of a live instance: -1 means there is none.
  if (g_write_fd != -1) throw std::logic_error("termination signals are already handled");
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets_) != 0) {
    throw std::runtime_error("cannot create the signal socket pair");
  }
  g_write_fd = sockets_[0];
  notifier_ = std::make_unique<QSocketNotifier>(sockets_[1], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { CatchAll([this] { Received(); }); });

  struct sigaction action = {};
  action.sa_handler = &OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &action, &g_previous[i]);
  }
}

TTerminationSignals::~TTerminationSignals() {
  // Before the sockets close: a signal arriving later would otherwise write to a closed or reused
  // descriptor.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  notifier_.reset();
  g_write_fd = -1;
  close(sockets_[0]);
  close(sockets_[1]);
}

bool TTerminationSignals::Requested() { return g_requested != 0; }

void TTerminationSignals::ResetRequested() { g_requested = 0; }

void TTerminationSignals::Received() {
  char bytes[64];
  // Drained until the non-blocking read finds nothing, or the notifier would fire again. Several
  // signals waiting together thus lead to one callback.
  while (read(sockets_[1], bytes, sizeof bytes) > 0) {
  }
  // A box open now belongs to code further up the stack; closing it lets
  // that code finish before the window closes.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) {
      box->done(QMessageBox::Ok);
    }
  }
  // With the notifier as context, the queued call is dropped if this object is destroyed first.
  QTimer::singleShot(0, notifier_.get(), [this] {
    CatchAll([this] {
      if (on_signal_) on_signal_();
    });
  });
}

}  // namespace wortwise
