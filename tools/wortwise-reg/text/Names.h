#pragma once

// Keys, value types and data as wortwise-reg's users type and read them: key names with their
// roots, the REG_* type names, and the data as one line of `query`.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "registry/Registry.h"

namespace wortwise::reg {

// "HKCU\Software\Quorvik" or "HKEY_CURRENT_USER\Software\Quorvik": the root and the path below
// it (empty for the root itself), with a trailing "\" dropped.
struct KeyName {
  RegistryRoot root = RegistryRoot::CurrentUser;
  std::string path;

  // "HKEY_CURRENT_USER\Software\Quorvik".
  std::string Full() const;
};

// Nothing for an unknown root or a path with an empty part ("a\\b").
std::optional<KeyName> ParseKeyName(std::string_view text);

// "REG_SZ" and so on; "REG_UNKNOWN" for a type number the registry does not name.
std::string_view TypeName(RegistryType type);
// The types `add /t` takes, in any case: REG_SZ, REG_EXPAND_SZ, REG_BINARY and REG_DWORD.
std::optional<RegistryType> ParseTypeName(std::string_view name);

// The data as one line of `query` output.
std::string DisplayData(const RegistryValue& value);
// The data `add /d` gives for a value of `type`, as the store keeps it: for REG_DWORD a number
// from 0 to 4294967295 or 0x0 to 0xffffffff, for REG_BINARY pairs of hexadecimal digits
// ("0a1b2c"), for the other types the text itself. Nothing when the text is no data of the type.
std::optional<std::string> ParseData(RegistryType type, std::string_view text);

// The registry's own limit on a value name, in UTF-16 code units.
inline constexpr std::size_t kMaxValueNameLength = 16383;

}  // namespace wortwise::reg
