#include "controls/Application.h"

#include <cstdio>

namespace wortwise {

TApplication& Application() {
  static TApplication application;
  return application;
}

void SetErrorDisplay(TApplication::ErrorDisplay display) {
  Application().SetErrorDisplay(std::move(display));
}

void TApplication::ShowException(const std::exception& error) {
  ShowException(std::string(error.what()));
}

void TApplication::ShowException(const std::string& message) {
  if (release_capture_) release_capture_();
  // The period is always appended, even after a message that ends in one.
  const std::string text = message + ".";
  if (display_) {
    display_(title_, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), text.c_str());
  }
}

}  // namespace wortwise
