#pragma once

// The texts wortwise-reg reads and writes: key names as users type them, value types and data
// as `query` shows them, and .reg files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

std::string_view TypeName(RegistryType type);
std::optional<RegistryType> ParseTypeName(std::string_view name);

// The data as one line of `query` output.
std::string DisplayData(const RegistryValue& value);

// The registry's own limit on a value name, in UTF-16 code units.
inline constexpr std::size_t kMaxValueNameLength = 16383;

// UTF-16 code units of a UTF-8 text: one per character, two above U+FFFF.
std::size_t Utf16Length(std::string_view text);

// UTF-8 to UTF-16LE bytes and back. Bytes that are not UTF-8 are taken as Latin-1, so every
// byte string has an encoding.
std::string Utf8ToUtf16Le(std::string_view utf8);
std::string Utf16LeToUtf8(std::string_view utf16);

// Texts in the store (names and text data) are in the system's own 8-bit encoding: UTF-8 on
// Linux, the ANSI code page on Windows, whose registry is reached through its ANSI functions.
// To UTF-16LE bytes and back; nothing when a character has no place in the 8-bit encoding.
std::string LocalToUtf16Le(std::string_view text);
std::optional<std::string> Utf16LeToLocal(std::string_view utf16);
std::optional<std::string> Utf8ToLocal(std::string_view utf8);

// One change a .reg file asks for, in file order.
struct RegChange {
  enum class Kind { OpenKey, DeleteKey, SetValue, DeleteValue };
  Kind kind;
  KeyName key;          // OpenKey, DeleteKey
  RegistryValue value;  // SetValue (name, type, data), DeleteValue (name)
  int line;
};

struct RegParseError {
  int line;
  std::string message;
};

// Parses a whole .reg file as read from disk, headed "Windows Registry Editor Version 5.00" or
// "REGEDIT4": UTF-16LE or UTF-8 with a byte order mark, or else the system's 8-bit encoding.
// Texts come out in the system's encoding. Throws RegParseError at the first fault, a text that
// the system's encoding cannot hold included.
std::vector<RegChange> ParseRegFile(std::string_view bytes);

// A key with its values and, depth first, its subkeys.
struct ExportedKey {
  std::string full_name;
  std::vector<RegistryValue> values;
};

// The bytes of a "Windows Registry Editor Version 5.00" file with CRLF line ends: UTF-16LE with
// its byte order mark on Windows, whose own reg import reads a version 5 file only so; UTF-8
// elsewhere.
std::string FormatRegFile(const std::vector<ExportedKey>& keys);

}  // namespace wortwise::reg
