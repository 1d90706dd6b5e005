// The 6-byte real on raw bytes: narrowing any 80-bit pattern either gives six bytes or raises
// the overflow error; every 6-byte pattern widens to a normal number, and narrowing it again
// gives back its bytes whenever its exponent byte is not zero.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "numeric/Real48.h"

namespace {

using namespace wortwise;
using fuzz::Require;

std::string_view AsText(const void* bytes, std::size_t size) {
  return std::string_view(static_cast<const char*>(bytes), size);
}

void Narrowing(const std::uint8_t* data) {
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, data, 10);
  long double value;
  std::memcpy(&value, raw, sizeof value);
  Real48 narrowed;
  try {
    narrowed = Real48(Extended(value));
  } catch (const EOverflow& e) {
    Require(e.Message() == "Floating point overflow", "overflow has its message", e.Message());
    // Only a magnitude that rounds to 2^127 or more, an infinity or a NaN overflows.
    Require(!(std::fabs(value) < 0x1.FFFFFFFFFFp126L), "only values beyond the range overflow",
            AsText(data, 10));
    return;
  }
  const std::array<std::uint8_t, 6> bytes = narrowed.Bytes();
  std::uint16_t sign_exponent;
  std::memcpy(&sign_exponent, raw + 8, 2);
  const bool normal = (sign_exponent & 0x7FFF) != 0 && (raw[7] & 0x80) != 0;
  if (bytes[0] == 0) {
    Require(bytes == std::array<std::uint8_t, 6>{}, "zero is six zero bytes", AsText(data, 10));
    // 2^-128 is the smallest 6-byte value; whatever rounds to it or above is no zero.
    Require(!normal || std::fabs(value) < 0x1p-128L, "only values below the range narrow to 0",
            AsText(data, 10));
    return;
  }
  if (normal) {
    // The nearest of the 40-bit significands, a tie away from zero, with the sign kept.
    const long double wide = static_cast<long double>(static_cast<Extended>(narrowed));
    int binade;
    std::frexp(value, &binade);
    const long double half_unit = std::ldexp(1.0L, binade - 41);
    const long double error = std::fabs(wide - value);
    Require(std::signbit(wide) == std::signbit(value), "narrowing keeps the sign",
            AsText(data, 10));
    Require(error < half_unit || (error == half_unit && std::fabs(wide) > std::fabs(value)),
            "narrowing rounds to the nearest, a tie away from zero", AsText(data, 10));
  }
  Require(Real48(static_cast<Extended>(narrowed)) == narrowed, "a narrowed value narrows to itself",
          AsText(data, 10));
}

void Widening(const std::uint8_t* data) {
  std::array<std::uint8_t, 6> bytes;
  std::memcpy(bytes.data(), data, 6);
  const Real48 real = Real48::FromBytes(bytes);
  const long double wide = static_cast<long double>(static_cast<Extended>(real));
  if (bytes[0] == 0) {
    Require(wide == 0 && !std::signbit(wide), "exponent byte 0 is +0", AsText(data, 6));
    return;
  }
  Require(std::isnormal(wide), "a widened value is a normal number", AsText(data, 6));
  Require(Real48(Extended(wide)).Bytes() == bytes, "narrowing a widened value gives its bytes",
          AsText(data, 6));
}

}  // namespace

// Ten bytes for an 80-bit pattern, then six for a 6-byte one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 10) Narrowing(data);
  if (size >= 16) Widening(data + 10);
  return 0;
}
