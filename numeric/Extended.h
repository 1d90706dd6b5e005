#pragma once

#include <cmath>
#include <limits>

#include "numeric/Errors.h"

namespace wortwise {

static_assert(std::numeric_limits<long double>::digits == 64,
              "Extended needs the 80-bit x87 format with a 64-bit significand");

// The working number of every calculation. Each operation rounds to the
// 64-bit significand and raises at the faulting operation, so no calculation
// ever holds an infinity or a NaN. The hardware stays masked: the checks look
// at the result, which for finite operands is infinite exactly when the
// operation overflowed and NaN exactly when it was invalid.
class Extended {
 public:
  constexpr Extended() = default;
  constexpr Extended(long double value) : value_(value) {}  // NOLINT: implicit by design
  explicit constexpr operator long double() const { return value_; }

  friend Extended operator+(Extended a, Extended b) { return Checked(a.value_ + b.value_); }
  friend Extended operator-(Extended a, Extended b) { return Checked(a.value_ - b.value_); }
  friend Extended operator*(Extended a, Extended b) { return Checked(a.value_ * b.value_); }
  friend Extended operator/(Extended a, Extended b) {
    if (b.value_ == 0) {
      if (a.value_ == 0 || std::isnan(a.value_)) throw EInvalidOp();
      throw EZeroDivide();
    }
    return Checked(a.value_ / b.value_);
  }
  friend constexpr Extended operator-(Extended a) { return Extended(-a.value_); }

  friend constexpr bool operator==(Extended a, Extended b) { return a.value_ == b.value_; }
  friend constexpr auto operator<=>(Extended a, Extended b) { return a.value_ <=> b.value_; }

 private:
  static Extended Checked(long double r) {
    if (std::isnan(r)) throw EInvalidOp();
    if (std::isinf(r)) throw EOverflow();
    return Extended(r);
  }

  long double value_ = 0;
};

// base raised to exponent; exactly 1 for an exponent of exactly 0.
Extended Power(Extended base, Extended exponent);
// e raised to x; a result too small for the format becomes 0 or a denormal.
Extended Exp(Extended x);

// Puts the floating-point unit in the state every calculation expects: all
// exceptions masked (results are checked instead), 64-bit significand, round
// to nearest with ties to even, no pending flags.
void InitFloatingPoint();

}  // namespace wortwise
