#pragma once

// What the files of the text library share among themselves; not for its users.

#include <cstdint>
#include <cstdio>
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

// The bytes a .reg file's text types hold in UTF-16 in a version 5 file.
inline bool IsTextType(RegistryType type) {
  return type == RegistryType::String || type == RegistryType::ExpandString ||
         type == RegistryType::MultiString;
}

}  // namespace wortwise::reg::detail
