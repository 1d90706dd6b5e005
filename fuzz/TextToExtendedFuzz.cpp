// Any text either becomes a number or is refused with the message the user is shown; a number
// read is the one the text writes, as the C library reads it, within a few units of its last
// place; and a number shown with its 15 digits reads back to the same text.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "numeric/Convert.h"
#include "numeric/DecimalSeparator.h"

namespace {

using namespace wortwise;
using fuzz::Fail;
using fuzz::Require;

// The message builder refuses a result of 4097 characters or more.
std::string RefusalOf(std::string_view text) {
  constexpr std::string_view kTail = "' is not a valid floating point value";
  if (1 + text.size() + kTail.size() > 4096) return "Format result longer than 4096 characters";
  return "'" + std::string(text) + std::string(kTail);
}

// The same text as glibc reads it (correctly rounded, in the C locale the harness runs in), or
// nothing where it reads the text otherwise or not to its end.
std::optional<long double> LibraryReading(std::string_view text, char separator) {
  std::string plain(text);
  plain.erase(0, plain.find_first_not_of(' '));
  plain.erase(plain.find_last_not_of(' ') + 1);
  for (char& c : plain) {
    if (c == separator) c = '.';
  }
  if (plain.empty()) return std::nullopt;
  // The reading's own rule: a scale (exponent less fraction digits) of -5120 or below gives 0
  // at once, where glibc may find a number in range.
  const std::size_t point = plain.find('.');
  const std::size_t mark = plain.find_first_of("eE");
  if (point != std::string::npos) {
    const long fraction_digits =
        static_cast<long>((mark == std::string::npos ? plain.size() : mark) - point - 1);
    const long exponent =
        mark == std::string::npos ? 0 : std::strtol(&plain[mark + 1], nullptr, 10);
    if (exponent - fraction_digits <= -5120) return std::nullopt;
  }
  char* end = nullptr;
  errno = 0;
  const long double value = std::strtold(plain.c_str(), &end);
  if (end != plain.c_str() + plain.size()) return std::nullopt;
  return value;
}

// Refusals are checked through the reading that does not raise: a raise costs the sanitizers a
// system call, and most inputs are refused. Accepted texts go through the raising reading too.
void Check(std::string_view text) {
  const std::optional<Extended> read = TryTextToExtended(text);
  if (!read) {
    const std::string message = NotFloatMessage(text);
    Require(message == RefusalOf(text), "a refused text gives the exact message", message);
    return;
  }
  const Extended value = *read;
  Require(static_cast<long double>(TextToExtended(text)) == static_cast<long double>(value),
          "both readings give the same value", text);
  Require(std::isfinite(static_cast<long double>(value)), "a converted value is finite", text);
  // Each step of the reading rounds, a few units of the 64-bit significand in all; a digit lost
  // or misplaced is far more. Below the normal range only the absolute error is bounded.
  if (const std::optional<long double> reference = LibraryReading(text, DecimalSeparator())) {
    const long double error = std::fabs(static_cast<long double>(value) - *reference);
    Require(error <= std::fabs(*reference) * 0x1p-52L || error <= 0x1p-16382L,
            "a converted value is the number the text writes", text);
  }

  const std::string shown = ExtendedToText(value);
  const std::optional<Extended> again = TryTextToExtended(shown);
  if (!again) Fail("a shown value reads back", shown);
  Require(ExtendedToText(*again) == shown, "a shown value reads back to the same text", shown);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitFloatingPoint();
  return 0;
}

// The first byte is the decimal separator when it is a comma, and the point otherwise, so that
// both are read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  SetDecimalSeparator(data[0] == ',' ? ',' : '.');
  Check(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
