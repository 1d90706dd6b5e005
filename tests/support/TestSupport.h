#pragma once

#include <string>

#include "numeric/DecimalSeparator.h"

namespace wortwise {

// Sets the decimal separator for one test and puts "." back after it.
class ScopedSeparator {
 public:
  explicit ScopedSeparator(char c) : old_(DecimalSeparator()) { SetDecimalSeparator(c); }
  ~ScopedSeparator() { SetDecimalSeparator(old_); }

 private:
  char old_;
};

// The message an exception carries, or "no error".
template <typename F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace wortwise
