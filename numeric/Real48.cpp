#include "numeric/Real48.h"

#include <cstring>

namespace wortwise {
namespace {

// The 80-bit value as it sits in memory on x86: 8 bytes of significand (the
// integer bit on top), then 2 bytes of sign and biased exponent.
struct Bits80 {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};

Bits80 Unpack(long double v) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &v, sizeof v);
  Bits80 b;
  std::memcpy(&b.significand, raw, 8);
  std::memcpy(&b.sign_exponent, raw + 8, 2);
  return b;
}

long double Pack(Bits80 b) {
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &b.significand, 8);
  std::memcpy(raw + 8, &b.sign_exponent, 2);
  long double v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

// Exponent bias difference: 16383 (80-bit) - 129 (48-bit).
constexpr int kBiasDelta = 16254;

}  // namespace

Real48::Real48(Extended value) {
  const Bits80 b = Unpack(static_cast<long double>(value));
  const bool negative = (b.sign_exponent & 0x8000) != 0;
  int exponent = b.sign_exponent & 0x7FFF;
  // The top 40 bits plus the 41st: halfway rounds away from zero.
  std::uint64_t top = (b.significand >> 24) + ((b.significand >> 23) & 1);
  if (top >> 40) {
    top = std::uint64_t{1} << 39;
    ++exponent;
  }
  const int e = exponent - kBiasDelta;
  if (e <= 0) return;  // zero, denormal or below the range: six zero bytes
  if (e > 255) throw EOverflow();
  const std::uint64_t fraction = top & ((std::uint64_t{1} << 39) - 1);
  bytes_[0] = static_cast<std::uint8_t>(e);
  for (int i = 0; i < 5; ++i) bytes_[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
  if (negative) bytes_[5] |= 0x80;
}

Real48::operator Extended() const {
  if (bytes_[0] == 0) return 0.0L;
  std::uint64_t fraction = 0;
  for (int i = 0; i < 5; ++i) fraction |= std::uint64_t{bytes_[1 + i]} << (8 * i);
  fraction &= (std::uint64_t{1} << 39) - 1;
  Bits80 b;
  b.significand = ((std::uint64_t{1} << 39) | fraction) << 24;
  b.sign_exponent = static_cast<std::uint16_t>(bytes_[0] + kBiasDelta);
  if (bytes_[5] & 0x80) b.sign_exponent |= 0x8000;
  return Pack(b);
}

}  // namespace wortwise
