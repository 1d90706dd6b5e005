#pragma once

#include <exception>
#include <functional>
#include <string>

namespace wortwise {

// The application object: its title (which captions error boxes) and the
// place every error that escapes an event handler is shown.
class TApplication {
 public:
  using ErrorDisplay = std::function<void(const std::string& caption, const std::string& text)>;

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // Shows an escaped error: the message and a period, captioned by the
  // title. Whoever holds the mouse capture lets go of it first.
  void ShowException(const std::exception& error);
  void ShowException(const std::string& message);

  void SetErrorDisplay(ErrorDisplay display) { display_ = std::move(display); }
  void SetReleaseCapture(std::function<void()> release) { release_capture_ = std::move(release); }

 private:
  std::string title_;
  ErrorDisplay display_;
  std::function<void()> release_capture_;
};

TApplication& Application();

// Replaces the error box, for instance with one that records what it shows.
void SetErrorDisplay(TApplication::ErrorDisplay display);

// Runs `f` the way a window message is processed: an exception that escapes
// it is shown by the error display and goes no further.
template <typename F>
void CatchAll(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Application().ShowException(e);
  } catch (...) {
    Application().ShowException(std::string("Unknown error"));
  }
}

}  // namespace wortwise
