#pragma once

// What the files of the text library share among themselves; not for its users.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "numeric/AsciiCase.h"
#include "registry/Registry.h"

namespace wortwise::reg::detail {

// The first line of a .reg file: the registry editor's since Windows 2000, and the older one,
// whose files are in the ANSI code page.
inline constexpr std::string_view kHeaderV5 = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kHeaderV4 = "REGEDIT4";

inline bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// `value` in hex digits, at least `width` of them.
inline std::string Hex(std::uint32_t value, int width, bool upper) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", width, value);
  return text;
}

// The value of a hexadecimal digit, in either case; -1 for any other character.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to `max_digits` (at most 8) hex digits, nothing else.
inline std::optional<std::uint32_t> ParseHex(std::string_view digits, std::size_t max_digits) {
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// A REG_DWORD's four bytes, little-endian as the registry keeps them.
inline std::string DwordBytes(std::uint32_t number) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((number >> shift) & 0xFF);
  return bytes;
}

// The bytes a .reg file's text types hold in UTF-16 in a version 5 file.
inline bool IsTextType(RegistryType type) {
  return type == RegistryType::String || type == RegistryType::ExpandString ||
         type == RegistryType::MultiString;
}

}  // namespace wortwise::reg::detail
