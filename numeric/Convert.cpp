#include "numeric/Convert.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "numeric/DecimalSeparator.h"

namespace wortwise {
namespace {

#include "numeric/PowersOfTen.inc"

// The message builder refuses results of 4097 characters or more.
constexpr std::size_t kMessageLimit = 4096;

std::string RefusalMessage(std::string_view text, std::string_view tail) {
  if (text.size() + tail.size() + 1 > kMessageLimit) {
    return "Format result longer than 4096 characters";
  }
  std::string message;
  message.reserve(text.size() + tail.size() + 1);
  message += '\'';
  message += text;
  message += tail;
  return message;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string NotFloatMessage(std::string_view text) {
  return RefusalMessage(text, "' is not a valid floating point value");
}

std::string NotIntegerMessage(std::string_view text) {
  return RefusalMessage(text, "' is not a valid integer value");
}

long double ScaleByPowerOfTen(long double value, long k) {
  if (k == 0) return value;
  const unsigned long n = k < 0 ? -static_cast<unsigned long>(k) : static_cast<unsigned long>(k);
  if (k < 0 && n >= 5120) return 0.0L;
  const long double p1 = kPow10Small[n % 32];
  const unsigned long mid = (n / 32) % 16;
  const unsigned long big = n / 512;
  if (k > 0) {
    value *= p1;
    if (mid != 0) value *= kPow10Mid[mid];
    // Positive scales of 5120 and more never arise: exponents stop near 5000.
    if (big != 0) value *= big < 10 ? kPow10Big[big] : std::numeric_limits<long double>::infinity();
  } else {
    value /= p1;
    if (mid != 0) value /= kPow10Mid[mid];
    if (big != 0) value /= kPow10Big[big];
  }
  return value;
}

std::optional<Extended> TryTextToExtended(std::string_view text) {
  const char separator = DecimalSeparator();
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size && text[i] == ' ') ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // Digits accumulate as a := a * 10 + digit, each step rounded. Below 2^64
  // every such step is exact in the 64-bit significand, so the first 19
  // digits are gathered in an integer and the rest in long double.
  std::uint64_t whole = 0;
  int exact_digits = 0;
  long double a = 0;
  auto accumulate = [&](int digit) {
    if (exact_digits < 19) {
      whole = whole * 10 + static_cast<unsigned>(digit);
      if (whole != 0) ++exact_digits;
      if (exact_digits == 19) a = static_cast<long double>(whole);
    } else {
      a = a * 10 + digit;
    }
  };
  bool read_something = false;
  while (i < size && IsDigit(text[i])) {
    accumulate(text[i++] - '0');
    read_something = true;
  }
  long fraction_digits = 0;
  if (i < size && text[i] == separator) {
    ++i;
    read_something = true;
    while (i < size && IsDigit(text[i])) {
      accumulate(text[i++] - '0');
      // Past this many digits the scale is below -5120 whatever the exponent,
      // and the value is 0; counting further could only overflow the counter.
      if (fraction_digits < 100000) ++fraction_digits;
    }
  }
  if (!read_something) return std::nullopt;
  if (exact_digits < 19) a = static_cast<long double>(whole);

  long exponent = 0;
  if (i < size && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    // Digits are taken while the exponent is below 500; the digit that
    // reaches 500 is the last one taken.
    while (i < size && IsDigit(text[i]) && exponent < 500)
      exponent = exponent * 10 + (text[i++] - '0');
    if (exponent_negative) exponent = -exponent;
  }
  while (i < size && text[i] == ' ') ++i;
  if (i != size) return std::nullopt;

  // An overflow of the accumulation fails the text even where the scaling
  // would bring the value back (a scale of -5120 or below gives 0 at once).
  // Once infinite, the accumulation stays infinite, so its end tells.
  if (std::isinf(a)) return std::nullopt;
  // Overflow in the scaling leaves an infinity behind; no step can produce a
  // NaN from finite digits and positive powers.
  a = ScaleByPowerOfTen(a, exponent - fraction_digits);
  if (std::isinf(a) || std::isnan(a)) return std::nullopt;
  return negative ? -a : a;
}

Extended TextToExtended(std::string_view text) {
  const std::optional<Extended> value = TryTextToExtended(text);
  if (!value) throw EConvertError(NotFloatMessage(text));
  return *value;
}

std::optional<std::int32_t> TryTextToInteger(std::string_view text) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size && text[i] == ' ') ++i;
  if (i == size) return std::nullopt;
  if (text[i] == '$') {
    ++i;
    if (i == size) return std::nullopt;
    std::uint32_t value = 0;
    for (; i < size; ++i) {
      const char c = text[i];
      std::uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else {
        return std::nullopt;
      }
      if (value > 0x0FFFFFFFu) return std::nullopt;
      value = value * 16 + digit;
    }
    return static_cast<std::int32_t>(value);
  }
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  if (i == size) return std::nullopt;
  // Accumulated as a magnitude so that -2147483648 fits.
  const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
  std::uint32_t value = 0;
  for (; i < size; ++i) {
    const char c = text[i];
    if (!IsDigit(c)) return std::nullopt;
    const std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? static_cast<std::int32_t>(0u - value) : static_cast<std::int32_t>(value);
}

std::int32_t TextToInteger(std::string_view text) {
  const std::optional<std::int32_t> value = TryTextToInteger(text);
  if (!value) throw EConvertError(NotIntegerMessage(text));
  return *value;
}

namespace {

struct Decoded {
  char digits[16];
  int count;     // significant digits, trailing zeros removed; 0 for zero
  int exponent;  // value = 0.d1d2... * 10^exponent
  bool negative;
};

enum class Special { kNone, kInf, kNan };

Special DecodeExtended(long double v, Decoded& d) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &v, sizeof v);
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::memcpy(&significand, raw, 8);
  std::memcpy(&sign_exponent, raw + 8, 2);
  const int biased = sign_exponent & 0x7FFF;
  d.count = 0;
  d.exponent = 0;
  d.negative = false;
  if (biased == 0) return Special::kNone;  // zero and denormals show "0"
  if (biased == 0x7FFF) {
    return (significand << 1) == 0 ? Special::kInf : Special::kNan;
  }
  // Unnormals (integer bit clear) are invalid operands to the x87.
  if ((significand >> 63) == 0) return Special::kNan;
  d.negative = (sign_exponent & 0x8000) != 0;

  const int e2 = biased - 16383;
  // log10(2) * 65536 = 19728.3; arithmetic shift floors for negative e2 too.
  int exponent = ((e2 * 19728) >> 16) + 1;
  const long double magnitude = std::fabs(v);
  long double x = __builtin_rintl(ScaleByPowerOfTen(magnitude, 18 - exponent));
  if (x >= 1e18L) {
    x = __builtin_rintl(x / 10);
    ++exponent;
  } else if (x < 1e17L) {
    // 19728 / 65536 is a little below log10(2), so far below 1 (binary
    // exponents under about -3300) the estimate can be one too high and
    // leave 17 digits. Scale again with the exponent one lower rather than
    // show a leading zero.
    --exponent;
    x = __builtin_rintl(ScaleByPowerOfTen(magnitude, 18 - exponent));
  }
  // x is already whole, so converting in the current rounding mode is exact and
  // spares the control-word switch a truncating cast costs on the x87.
  const std::uint64_t n = static_cast<std::uint64_t>(__builtin_llrintl(x));
  char all[18];
  std::uint32_t high = static_cast<std::uint32_t>(n / 1000000000u);
  std::uint32_t low = static_cast<std::uint32_t>(n % 1000000000u);
  for (int i = 8; i >= 0; --i) {
    all[9 + i] = static_cast<char>('0' + low % 10);
    low /= 10;
    all[i] = static_cast<char>('0' + high % 10);
    high /= 10;
  }
  // Only the 16th digit decides the rounding of the 15 kept.
  if (all[15] >= '5') {
    int i = 14;
    while (i >= 0 && all[i] == '9') all[i--] = '0';
    if (i < 0) {
      all[0] = '1';
      for (int j = 1; j < 15; ++j) all[j] = '0';
      ++exponent;
    } else {
      ++all[i];
    }
  }
  int count = 15;
  while (count > 0 && all[count - 1] == '0') --count;
  std::memcpy(d.digits, all, static_cast<std::size_t>(count));
  d.count = count;
  d.exponent = exponent;
  return Special::kNone;
}

}  // namespace

std::size_t ExtendedToText(Extended value, char* out) {
  Decoded d;
  switch (DecodeExtended(static_cast<long double>(value), d)) {
    case Special::kInf:
      std::memcpy(out, "INF", 3);
      return 3;
    case Special::kNan:
      std::memcpy(out, "NAN", 3);
      return 3;
    case Special::kNone:
      break;
  }
  const char separator = DecimalSeparator();
  char* p = out;
  if (d.count == 0) {
    *p++ = '0';
    return 1;
  }
  if (d.negative) *p++ = '-';
  const int e = d.exponent;
  if (e > 15 || e < -3) {
    *p++ = d.digits[0];
    if (d.count > 1) {
      *p++ = separator;
      std::memcpy(p, d.digits + 1, static_cast<std::size_t>(d.count - 1));
      p += d.count - 1;
    }
    *p++ = 'E';
    int shown = e - 1;
    if (shown < 0) {
      *p++ = '-';
      shown = -shown;
    }
    char buffer[8];
    int n = 0;
    do {
      buffer[n++] = static_cast<char>('0' + shown % 10);
      shown /= 10;
    } while (shown != 0);
    while (n > 0) *p++ = buffer[--n];
  } else if (e >= 1) {
    for (int i = 0; i < e; ++i) *p++ = i < d.count ? d.digits[i] : '0';
    if (d.count > e) {
      *p++ = separator;
      std::memcpy(p, d.digits + e, static_cast<std::size_t>(d.count - e));
      p += d.count - e;
    }
  } else {
    *p++ = '0';
    *p++ = separator;
    for (int i = 0; i < -e; ++i) *p++ = '0';
    std::memcpy(p, d.digits, static_cast<std::size_t>(d.count));
    p += d.count;
  }
  return static_cast<std::size_t>(p - out);
}

std::string ExtendedToText(Extended value) {
  char buffer[kExtendedTextMax];
  return std::string(buffer, ExtendedToText(value, buffer));
}

std::size_t IntegerToText(std::int32_t value, char* out) {
  std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char buffer[kIntegerTextMax];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char* p = out;
  if (value < 0) *p++ = '-';
  while (n > 0) *p++ = buffer[--n];
  return static_cast<std::size_t>(p - out);
}

std::string IntegerToText(std::int32_t value) {
  char buffer[kIntegerTextMax];
  return std::string(buffer, IntegerToText(value, buffer));
}

}  // namespace wortwise
