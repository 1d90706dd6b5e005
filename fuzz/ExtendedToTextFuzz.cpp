// Every 80-bit pattern, NaNs, infinities, denormals and unnormals included, can be shown. A
// finite value's text is at most 23 characters, and a normal value's text reads back to within
// half a unit of its fifteenth digit, with either decimal separator.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "numeric/Convert.h"
#include "numeric/DecimalSeparator.h"

namespace {

using namespace wortwise;
using fuzz::Fail;
using fuzz::Require;

// The value's 15 digits are cut from 18, each step rounded: the text is off by at most half a
// unit of its last digit plus half a unit of the eighteenth. Relative to a value of at least
// 10^(E-1), with E the text's decimal exponent, that is below 5.005e-15. Reading the text back
// adds a few units of the 64-bit significand, far below the slack here.
constexpr long double kRoundTripTolerance = 5.01e-15L;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitFloatingPoint();
  return 0;
}

// Ten bytes of the value; an eleventh that is a comma makes the comma the decimal separator, so
// that both are written and read back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  SetDecimalSeparator(size > 10 && data[10] == ',' ? ',' : '.');
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, data, 10);
  long double value;
  std::memcpy(&value, raw, sizeof value);
  std::uint16_t sign_exponent;
  std::uint64_t significand;
  std::memcpy(&significand, raw, 8);
  std::memcpy(&sign_exponent, raw + 8, 2);
  const int biased = sign_exponent & 0x7FFF;
  const bool integer_bit = (significand >> 63) != 0;

  char buffer[kExtendedTextMax];
  const std::size_t length = ExtendedToText(value, buffer);
  const std::string text(buffer, length);
  Require(length <= kExtendedTextMax, "the text fits its buffer", text);
  Require(ExtendedToText(value) == text, "both forms write the same text", text);
  if (biased == 0x7FFF) {
    Require(text == "INF" || text == "NAN", "infinities and NaNs are INF and NAN", text);
    return 0;
  }
  Require(length <= 23, "a finite value's text has at most 23 characters", text);
  if (biased == 0) {
    Require(text == "0", "zero and the denormals show 0", text);
    return 0;
  }
  // An unnormal (integer bit clear) is no number the hardware computes with.
  if (!integer_bit) return 0;

  long double back;
  try {
    back = static_cast<long double>(TextToExtended(text));
  } catch (const EConvertError&) {
    Fail("a shown value reads back", text);
  }
  Require(std::signbit(back) == std::signbit(value), "the sign survives", text);
  const long double error = std::fabs(back - value);
  Require(error <= std::fabs(value) * kRoundTripTolerance,
          "a value reads back within the rounding of its fifteen digits", text);
  return 0;
}
