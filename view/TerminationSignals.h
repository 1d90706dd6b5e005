#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace wortwise {

// SIGTERM, SIGINT and SIGHUP close the program the way the user closes its
// window, so that a logout or a shutdown loses nothing closing would keep.
// The handler only sets a flag and writes a byte to a socket; the rest runs
// on the message loop: any open message box is closed, and then OnSignal
// runs once the code that showed the box has gone on. While a close is
// pending no further error box is shown.
class TTerminationSignals {
 public:
  // One instance at a time; it restores the previous handlers when it goes.
  TTerminationSignals();
  ~TTerminationSignals();
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

  void SetOnSignal(std::function<void()> on_signal) { on_signal_ = std::move(on_signal); }

  // Whether one of the signals has arrived, even before any message loop ran.
  static bool Requested();
  // Forgets an earlier signal.
  static void ResetRequested();

 private:
  void Received();

  int sockets_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> on_signal_;
};

}  // namespace wortwise
