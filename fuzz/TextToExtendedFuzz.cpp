// Any text either becomes a number or is refused with the message the user is shown, and a
// number shown with its 15 digits reads back to the same text.

#include <cmath>
#include <cstddef>
#include <cstdint>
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
