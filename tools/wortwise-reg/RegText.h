#pragma once

// The texts wortwise-reg reads and writes: key names as users type them, value types and data
// as `query` shows them, and .reg files.

#include <memory>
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

// An 8-bit (or multi-byte) code page that .reg files without a byte order mark are read in.
class CodePage {
 public:
  // By a name iconv knows ("WINDOWS-1252", "CP1251", "ISO-8859-15") or a number ("1252", taken
  // as "CP1252"); on Windows by its number ("1252", "CP1252", "windows-1252", "UTF-8"). The
  // empty name is Windows-1252. Nothing for a code page this system cannot convert, or one
  // whose ASCII characters are not ASCII's bytes.
  static std::optional<CodePage> Named(std::string_view name);

  // As messages name it.
  const std::string& Name() const { return name_; }
  // The bytes as UTF-8; nothing when some of them are no character of the code page.
  std::optional<std::string> ToUtf8(std::string_view bytes) const;

 private:
  struct Converter;
  std::string name_;
  std::shared_ptr<Converter> converter_;
};

// Parses a whole .reg file as read from disk, headed "Windows Registry Editor Version 5.00" or
// "REGEDIT4": UTF-16LE or UTF-8 with a byte order mark, or else in `code_page`. Without one, a
// file without a byte order mark is, on Windows, in the ANSI code page; elsewhere a REGEDIT4
// file, or a version 5 file that is not UTF-8, is in Windows-1252. Texts come out in the system's
// encoding. Throws RegParseError at the first fault, a character that the file's code page does
// not have or that the system's encoding cannot hold included.
std::vector<RegChange> ParseRegFile(std::string_view bytes,
                                    const std::optional<CodePage>& code_page = std::nullopt);

// A key with its values and, depth first, its subkeys.
struct ExportedKey {
  std::string full_name;
  std::vector<RegistryValue> values;
};

// The bytes of a "Windows Registry Editor Version 5.00" file with CRLF line ends, in UTF-16LE with
// its byte order mark: the registry editor and reg import read a version 5 file only so.
std::string FormatRegFile(const std::vector<ExportedKey>& keys);
// The same file a piece at a time: its start, then each key's section in turn.
std::string RegFileStart();
std::string FormatRegKey(const ExportedKey& key);

}  // namespace wortwise::reg
