// Any text either becomes a 32-bit integer or is refused with the message the user is shown; an
// integer written out reads back to itself. Which texts are whole numbers is decided here a
// second time, by a plainer reading, and both readings must agree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "numeric/Convert.h"

namespace {

using namespace wortwise;
using fuzz::Require;

std::string RefusalOf(std::string_view text) {
  constexpr std::string_view kTail = "' is not a valid integer value";
  if (1 + text.size() + kTail.size() > 4096) return "Format result longer than 4096 characters";
  return "'" + std::string(text) + std::string(kTail);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Spaces, then "$" and hexadecimal digits whose value has at most eight significant digits,
// or a sign and decimal digits whose value lies in the 32-bit range; nothing after.
std::optional<std::int32_t> PlainReading(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  text.remove_prefix(i);
  if (text.front() == '$') {
    text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
      const int digit = HexValue(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  const bool negative = text.front() == '-';
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> expected = PlainReading(text);
  // Refusals go through the reading that does not raise (a raise costs the sanitizers a system
  // call); accepted texts through both.
  const std::optional<std::int32_t> read = TryTextToInteger(text);
  if (!read) {
    const std::string message = NotIntegerMessage(text);
    Require(message == RefusalOf(text), "a refused text gives the exact message", message);
    Require(!expected.has_value(), "a whole number in range is accepted", text);
    return 0;
  }
  const std::int32_t value = *read;
  Require(TextToInteger(text) == value, "both readings give the same value", text);
  Require(expected.has_value(), "only a whole number in range is accepted", text);
  Require(value == *expected, "the value is the number the text writes", text);
  const std::string written = IntegerToText(value);
  Require(TextToInteger(written) == value, "an integer written out reads back to itself", written);
  Require(written == std::to_string(value), "an integer is written in plain decimal", written);
  return 0;
}
