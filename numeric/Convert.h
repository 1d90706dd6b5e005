#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "numeric/Extended.h"

namespace wortwise {

// Longest text ExtendedToText can write: "-1.23456789012345E-4951" is 23.
inline constexpr std::size_t kExtendedTextMax = 24;
// "-2147483648".
inline constexpr std::size_t kIntegerTextMax = 11;

// Reads a number as the user typed it: blanks (spaces only) around it, an
// optional sign, digits with the program's decimal separator, an optional
// exponent. Raises EConvertError with the whole text in the message.
Extended TextToExtended(std::string_view text);
// The same reading without raising: nothing where TextToExtended raises.
std::optional<Extended> TryTextToExtended(std::string_view text);

// Reads a whole number: decimal with an optional sign, or "$" and up to eight
// significant hexadecimal digits taken as 32 bits. Raises EConvertError.
std::int32_t TextToInteger(std::string_view text);
std::optional<std::int32_t> TryTextToInteger(std::string_view text);

// The messages of the EConvertError the two readings raise for a refused text.
std::string NotFloatMessage(std::string_view text);
std::string NotIntegerMessage(std::string_view text);

// General format with at most 15 significant digits; the program's decimal
// separator. Writes into `out` (kExtendedTextMax bytes at least) and returns
// the length; nothing is allocated.
std::size_t ExtendedToText(Extended value, char* out);
std::string ExtendedToText(Extended value);

std::size_t IntegerToText(std::int32_t value, char* out);
std::string IntegerToText(std::int32_t value);

// value scaled by 10^k through the nearest 80-bit powers of ten, in at most
// three rounded steps. A negative k of -5120 or below gives 0.
long double ScaleByPowerOfTen(long double value, long k);

}  // namespace wortwise
