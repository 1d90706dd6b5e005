#pragma once

// .reg files: reading what one asks the registry to change, and writing keys with their values
// as the registry editor does.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/Registry.h"
#include "tools/wortwise-reg/text/Encodings.h"
#include "tools/wortwise-reg/text/Names.h"

namespace wortwise::reg {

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
// "REGEDIT4": UTF-16LE or UTF-8 with a byte order mark, or else in `code_page`. Without one, a
// file without a byte order mark is, on Windows, in the ANSI code page; elsewhere a REGEDIT4
// file, or a version 5 file that is not UTF-8, is in Windows-1252. Texts come out in the system's
// encoding. Throws RegParseError at the first fault, a character that the file's code page does
// not have or that the system's encoding cannot hold included.
std::vector<RegChange> ParseRegFile(std::string_view bytes,
                                    const std::optional<CodePage>& code_page = std::nullopt);

// Where and why applying a file's changes stopped.
struct ImportStop {
  enum class Why {
    KeyNotCreated,     // a key line: the key could not be created or opened
    StoreUnavailable,  // a key to delete: the store could not be looked at; `detail` says why
    KeyNotDeleted,
    ValueNotSet,  // `detail` is the registry's message
    ValueNotDeleted,
  };
  const RegChange* change;
  Why why;
  std::string detail;
};

// Makes a file's changes in `registry`, in file order, as `import` does: a key line opens (and
// creates) its key, and the values after it go there. Stops at the first change that fails and
// says which; the caller then takes back what the session changed. `made`, when given, is called
// after each change made.
std::optional<ImportStop> ApplyRegChanges(
    TRegistry& registry, const std::vector<RegChange>& changes,
    const std::function<void(const RegChange&)>& made = nullptr);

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
