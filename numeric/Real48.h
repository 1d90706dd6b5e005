#pragma once

#include <array>
#include <cstdint>

#include "numeric/Extended.h"

namespace wortwise {

// The 6-byte real in which calculations keep values at fixed points.
// Byte 0 is the exponent biased by 129 (0 means zero); bytes 1 to 5 hold
// the 39-bit fraction, least significant byte first; bit 7 of byte 5 is the
// sign. The leading 1 of the 40-bit significand is not stored.
class Real48 {
 public:
  Real48() = default;
  // Narrows: rounds to 40 significant bits, halfway away from zero; values
  // below 2^-128 after rounding become zero; raises EOverflow above the range.
  explicit Real48(Extended value);
  // Widens; exact.
  operator Extended() const;  // NOLINT: implicit by design

  std::array<std::uint8_t, 6> Bytes() const { return bytes_; }
  static Real48 FromBytes(std::array<std::uint8_t, 6> bytes) {
    Real48 r;
    r.bytes_ = bytes;
    return r;
  }

  friend bool operator==(const Real48&, const Real48&) = default;

 private:
  std::array<std::uint8_t, 6> bytes_{};
};

}  // namespace wortwise
