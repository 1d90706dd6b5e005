// wortwise-reg: look at, fix, back up and carry the values Wortwise keeps, with the commands and
// the .reg files Windows users know.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/AsciiCase.h"
#include "registry/Registry.h"
#include "tools/wortwise-reg/Files.h"
#include "tools/wortwise-reg/text/Encodings.h"
#include "tools/wortwise-reg/text/Names.h"
#include "tools/wortwise-reg/text/RegFile.h"

namespace wortwise::reg {
namespace {

constexpr std::string_view kUsage =
    R"(Usage:
  wortwise-reg query  KEY [/v NAME | /ve] [/s]
  wortwise-reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
  wortwise-reg delete KEY [/v NAME | /ve | /va] [/f]
  wortwise-reg export KEY FILE [/y]
  wortwise-reg import FILE [/cp CODEPAGE]

  KEY    ROOT\Sub\Key, ROOT being HKCU, HKLM, HKCR, HKU, HKCC or a long form such as
         HKEY_CURRENT_USER. Quote it for the shell: 'HKCU\Software\Quorvik\Wortwise\Wort'
  /v     the value named NAME           /ve  the key's unnamed value
  /va    every value of the key         /s   query the subkeys too, all the way down
  /t     REG_SZ (the default), REG_EXPAND_SZ, REG_DWORD or REG_BINARY
  /d     the data: text for REG_SZ and REG_EXPAND_SZ; for REG_DWORD a number
         (42 or 0x2a); for REG_BINARY hexadecimal bytes (0a1b2c)
  /f     overwrite or delete without asking
  /y     overwrite FILE without asking
  FILE   a .reg file ("Windows Registry Editor Version 5.00" or "REGEDIT4"). export writes
         version 5.00 in UTF-16 LE with a byte order mark, as the registry editor does; import
         reads that, UTF-8 with a byte order mark and, without one, files in a code page:
)"
#ifdef _WIN32
    R"(         the ANSI code page, or the one /cp names (1252, 1251, UTF-8 ...).
)"
#else
    R"(         REGEDIT4 files, and others that are not UTF-8, in Windows-1252 or the one /cp names
         (WINDOWS-1252, CP1251, ISO-8859-15, or any name that iconv --list shows).
)"
#endif
    R"(         An import applies all of the file or, if any of it is wrong, none of it.
)"
#ifdef _WIN32
    R"(         A change the registry refuses (no access, say) stops it there; the registry keeps
         what the import changed until then.
)"
#endif
    ;

struct Failure {
  std::string message;
  // A message that starts with a file name keeps it as given: "re5.reg" is not "Re5.reg".
  bool starts_with_name = false;
};

// Why a key could not be created: that it lies deeper than any key may, or else `otherwise`.
std::string CannotCreate(const KeyName& key, std::string_view otherwise) {
  // Counted in the name as it is shown: the root, then a backslash before each level.
  const std::string full = key.Full();
  const auto levels = static_cast<std::size_t>(std::count(full.begin(), full.end(), '\\'));
  if (levels > kMaxKeyDepth) {
    return "the key " + full + " lies " + std::to_string(levels) +
           " levels below its root, deeper than the " + std::to_string(kMaxKeyDepth) +
           " a key may lie";
  }
  return "the key " + key.Full() + " " + std::string(otherwise);
}

// "FILE, line N: what. Nothing was imported." The registry keeps each change as it is made, even
// part of one (the keys above a key it refused to create), so there a change it refuses leaves
// what the import changed until then.
Failure ImportFailure(const std::string& file, int line, const std::string& what,
                      [[maybe_unused]] bool store_refused = false) {
#ifdef _WIN32
  const bool kept = store_refused;
#else
  const bool kept = false;  // the store's transaction takes it all back
#endif
  return Failure{file + ", line " + std::to_string(line) + ": " + what +
                     (kept ? ". The registry keeps what the import changed until then"
                           : ". Nothing was imported"),
                 true};
}

struct UsageError {
  std::string message;
};

struct Options {
  std::vector<std::string> positional;
  std::optional<std::string> value_name;  // /v, or "" for /ve
  bool all_values = false;                // /va
  std::optional<std::string> type;        // /t
  std::optional<std::string> data;        // /d
  std::optional<std::string> code_page;   // /cp
  bool force = false;                     // /f
  bool recurse = false;                   // /s
  bool overwrite_file = false;            // /y
};

// Options are written "/v" or "-v", in any case. Only these spellings are options, so a FILE
// that starts with "/" (an absolute path) is still a file.
std::optional<std::string> OptionName(std::string_view arg) {
  static const std::string_view kNames[] = {"v", "ve", "va", "t", "d", "f", "s", "y", "cp"};
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return std::nullopt;
  const std::string name = AsciiLowerCopy(arg.substr(1));
  for (std::string_view known : kNames) {
    if (name == known) return name;
  }
  return std::nullopt;
}

Options ParseOptions(const std::vector<std::string>& args, std::string_view command,
                     std::string_view allowed, std::size_t positional_count) {
  Options options;
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::optional<std::string> name = OptionName(arg);
    if (!name) {
      if (options.positional.size() == positional_count) {
        if (arg.size() > 1 && (arg[0] == '/' || arg[0] == '-')) {
          throw UsageError{"unknown option '" + arg + "'"};
        }
        throw UsageError{"unexpected argument '" + arg + "'"};
      }
      options.positional.push_back(arg);
      continue;
    }
    bool is_allowed = false;
    for (std::size_t start = 0; start < allowed.size();) {
      std::size_t end = allowed.find(' ', start);
      if (end == std::string_view::npos) end = allowed.size();
      if (allowed.substr(start, end - start) == *name) is_allowed = true;
      start = end + 1;
    }
    if (!is_allowed) {
      throw UsageError{"option '" + arg + "' cannot be used with " + std::string(command)};
    }
    for (const std::string& earlier : seen) {
      const bool both_pick_a_value = (earlier == "v" || earlier == "ve" || earlier == "va") &&
                                     (*name == "v" || *name == "ve" || *name == "va");
      if (earlier == *name || both_pick_a_value) {
        throw UsageError{"option '" + arg + "' repeats or contradicts an earlier one"};
      }
    }
    seen.push_back(*name);
    const auto operand = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError{"option '" + arg + "' needs a value after it"};
      return args[++i];
    };
    if (*name == "v") options.value_name = operand();
    if (*name == "ve") options.value_name = std::string();
    if (*name == "va") options.all_values = true;
    if (*name == "t") options.type = operand();
    if (*name == "d") options.data = operand();
    if (*name == "cp") options.code_page = operand();
    if (*name == "f") options.force = true;
    if (*name == "s") options.recurse = true;
    if (*name == "y") options.overwrite_file = true;
  }
  if (options.positional.size() < positional_count) {
    // The operands come in order, key first: what is missing is the last ones.
    const bool file_only = command == "import" || options.positional.size() == 1;
    throw UsageError{std::string("missing ") +
                     (positional_count == 2 && !file_only ? "key and file"
                      : file_only                         ? "file"
                                                          : "key") +
                     " after '" + std::string(command) + "'"};
  }
  return options;
}

KeyName ParseKeyOrFail(const std::string& text) {
  std::optional<KeyName> key = ParseKeyName(text);
  if (!key) {
    throw Failure{"'" + text +
                  "' is not a key. A key starts with HKCU, HKLM, HKCR, HKU or HKCC (or a long "
                  "form such as HKEY_CURRENT_USER), its parts separated by single \"\\\""};
  }
  return *key;
}

std::string ShownName(std::string_view name) {
  return name.empty() ? "(Default)" : std::string(name);
}

// The store, for messages: its file, or, without one, the store's own words for why it has none.
std::string StoreLocation() {
  const std::string location = DefaultRegistryStoreLocation();
  if (!location.empty()) return location;
  return "the store (" + TRegistry().StoreProblem() + ")";
}

// Asks on the terminal; with no terminal to ask on, the answer is no.
bool Confirm(const std::string& question, const std::string& without_terminal) {
  if (!InputIsTerminal()) throw Failure{without_terminal};
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  const std::string reply = AsciiLowerCopy(answer);
  if (reply == "y" || reply == "yes") return true;
  throw Failure{"cancelled; nothing was changed"};
}

void CommitOrFail(TRegistry& registry) {
  if (!registry.Commit()) {
    throw Failure{"the change could not be saved to " + StoreLocation() +
                  "; the store keeps what it held before"};
  }
}

void OpenOrFail(TRegistry& registry, const KeyName& key) {
  registry.SetRootKey(key.root);
  if (!registry.OpenKey(key.path, false)) {
    const std::string problem = registry.StoreProblem();
    throw Failure{"the key " + key.Full() + " was not found" +
                  (problem.empty() ? "" : ": " + problem)};
  }
}

std::string ValueLine(const RegistryValue& value) {
  return "    " + ShownName(value.name) + "    " + std::string(TypeName(value.type)) + "    " +
         DisplayData(value) + "\n";
}

// The key and the keys below it, opened for reading.
std::unique_ptr<TRegistryBranch> OpenBranchOrFail(const KeyName& name) {
  auto branch = std::make_unique<TRegistryBranch>(name.root, name.path);
  if (!branch->Found()) {
    const std::string problem = branch->StoreProblem();
    throw Failure{"the key " + name.Full() + " was not found" +
                  (problem.empty() ? "" : ": " + problem)};
  }
  return branch;
}

int Query(const std::vector<std::string>& args) {
  const Options options = ParseOptions(args, "query", "v ve s", 1);
  const KeyName key = ParseKeyOrFail(options.positional[0]);
  if (options.value_name && options.recurse) {
    // The value under that name in the key and in every key below it.
    const std::unique_ptr<TRegistryBranch> branch = OpenBranchOrFail(key);
    bool found = false;
    branch->Walk([&](std::string_view path, const std::vector<RegistryValue>& values) {
      for (const RegistryValue& value : values) {
        if (!SameTextAscii(value.name, *options.value_name)) continue;
        std::cout << "\n" << key.Full() << path << "\n" << ValueLine(value);
        found = true;
      }
    });
    if (!found) {
      throw Failure{"the value " + ShownName(*options.value_name) + " was not found in " +
                    key.Full() + " or the keys below it"};
    }
    std::cout << "\n" << std::flush;
    return 0;
  }
  if (options.value_name) {
    TRegistry registry;
    OpenOrFail(registry, key);
    const std::optional<RegistryValue> value = registry.ReadValue(*options.value_name);
    if (!value) {
      throw Failure{"the value " + ShownName(*options.value_name) + " was not found in " +
                    key.Full()};
    }
    std::cout << "\n" << key.Full() << "\n" << ValueLine(*value) << "\n";
    return 0;
  }
  const std::unique_ptr<TRegistryBranch> branch = OpenBranchOrFail(key);
  const auto show_values = [&](std::string_view path, const std::vector<RegistryValue>& values) {
    std::string out = "\n" + key.Full() + std::string(path) + "\n";
    for (const RegistryValue& value : values) out += ValueLine(value);
    std::cout << out;
  };
  if (options.recurse) {
    branch->Walk(show_values);
  } else {
    show_values("", branch->Values());
    const std::vector<std::string> subkeys = branch->SubKeyNames();
    std::string out = subkeys.empty() ? "" : "\n";
    for (const std::string& name : subkeys) out += key.Full() + "\\" + name + "\n";
    std::cout << out;
  }
  std::cout << std::flush;
  return 0;
}

int Add(const std::vector<std::string>& args) {
  const Options options = ParseOptions(args, "add", "v ve t d f", 1);
  const KeyName key = ParseKeyOrFail(options.positional[0]);
  if ((options.type || options.data) && !options.value_name) {
    throw UsageError{"/t and /d need /v NAME or /ve"};
  }
  RegistryType type = RegistryType::String;
  if (options.type) {
    const std::optional<RegistryType> parsed = ParseTypeName(*options.type);
    if (!parsed) {
      throw Failure{"unknown type '" + *options.type +
                    "'; use REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_BINARY"};
    }
    type = *parsed;
  }
  const std::string text = options.data.value_or(type == RegistryType::DWord ? "0" : "");
  const std::optional<std::string> data = ParseData(type, text);
  if (!data) {
    throw Failure{type == RegistryType::DWord
                      ? "'" + text +
                            "' is not a REG_DWORD: give a number from 0 to 4294967295, "
                            "or 0x0 to 0xffffffff"
                      : "'" + text +
                            "' is not REG_BINARY data: give pairs of hexadecimal digits, "
                            "such as 0a1b2c"};
  }
  if (options.value_name && Utf16Length(*options.value_name) > kMaxValueNameLength) {
    throw Failure{"the value name is longer than " + std::to_string(kMaxValueNameLength) +
                  " characters"};
  }

  TRegistry registry;
  registry.SetRootKey(key.root);
  if (!registry.OpenKey(key.path, true)) {
    throw Failure{CannotCreate(key, "could not be created or opened in " + StoreLocation())};
  }
  if (options.value_name) {
    const std::string& name = *options.value_name;
    if (registry.ValueExists(name) && !options.force) {
      Confirm("Value " + ShownName(name) + " exists, overwrite",
              "the value " + ShownName(name) + " exists; add /f to overwrite it");
    }
    registry.WriteValue(name, type, *data);
  }
  CommitOrFail(registry);
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int Delete(const std::vector<std::string>& args) {
  const Options options = ParseOptions(args, "delete", "v ve va f", 1);
  const KeyName key = ParseKeyOrFail(options.positional[0]);
  TRegistry registry;
  if (!options.value_name && !options.all_values) {
    if (key.path.empty()) throw Failure{"a root key cannot be deleted"};
    registry.SetRootKey(key.root);
    if (!registry.KeyExists(key.path)) {
      const std::string problem = registry.StoreProblem();
      throw Failure{"the key " + key.Full() + " was not found" +
                    (problem.empty() ? "" : ": " + problem)};
    }
    if (!options.force) {
      Confirm("Permanently delete the registry key " + key.Full(),
              "add /f to delete the key " + key.Full() + " with everything under it");
    }
    if (!registry.DeleteKey(key.path)) {
      throw Failure{"the key " + key.Full() + " could not be deleted from " + StoreLocation()};
    }
  } else {
    OpenOrFail(registry, key);
    std::vector<std::string> names;
    if (options.all_values) {
      for (const RegistryValue& value : registry.Values()) names.push_back(value.name);
    } else {
      if (!registry.ValueExists(*options.value_name)) {
        throw Failure{"the value " + ShownName(*options.value_name) + " was not found in " +
                      key.Full()};
      }
      names.push_back(*options.value_name);
    }
    if (!options.force) {
      const std::string what = options.all_values
                                   ? "all values under the registry key " + key.Full()
                                   : "the registry value " + ShownName(*options.value_name);
      Confirm("Delete " + what, "add /f to delete " + what);
    }
    for (const std::string& name : names) {
      if (!registry.DeleteValue(name)) {
        registry.Rollback();
        throw Failure{"the value " + ShownName(name) + " could not be deleted from " +
                      StoreLocation()};
      }
    }
  }
  CommitOrFail(registry);
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int Export(const std::vector<std::string>& args) {
  const Options options = ParseOptions(args, "export", "y", 2);
  const KeyName key = ParseKeyOrFail(options.positional[0]);
  const std::filesystem::path file = options.positional[1];
  const std::unique_ptr<TRegistryBranch> branch = OpenBranchOrFail(key);

  std::error_code error;
  // A link counts as there, even one that leads nowhere: it is replaced, not followed.
  if (std::filesystem::exists(std::filesystem::symlink_status(file, error)) &&
      !options.overwrite_file) {
    Confirm("File " + file.string() + " already exists. Overwrite it",
            "the file " + file.string() + " exists; add /y to overwrite it");
  }
  // Written beside the target, a key at a time, and renamed over it when complete, so a failed
  // export leaves the old file.
  NewFileBeside out(file);
  out.Write(RegFileStart());
  branch->Walk([&](std::string_view path, const std::vector<RegistryValue>& values) {
    std::string name = key.Full() + std::string(path);
    // A key line ends at the line break, and a .reg file has no escape for one in a key's
    // name: the file would not import, or import as other keys.
    if (name.find_first_of("\r\n") != std::string::npos) {
      std::string shown;
      for (char c : name) shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
      throw Failure{"cannot export the key " + shown +
                    ": a .reg file cannot hold a line break in a key's name. Nothing was exported"};
    }
    out.Write(FormatRegKey({std::move(name), values}));
  });
  out.Keep();
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int Import(const std::vector<std::string>& args) {
  const Options options = ParseOptions(args, "import", "cp", 1);
  const std::string& file = options.positional[0];
  std::optional<CodePage> code_page;
  if (options.code_page) {
    code_page = CodePage::Named(*options.code_page);
    if (!code_page) {
      throw Failure{"unknown code page '" + *options.code_page +
#ifdef _WIN32
                    "'; give its number, such as 1252"
#else
                    "'; give a name that iconv --list shows, such as WINDOWS-1252 or CP1251"
#endif
      };
    }
  }
  const std::string bytes = ReadImportFile(file);

  std::vector<RegChange> changes;
  try {
    changes = ParseRegFile(bytes, code_page);
  } catch (const RegParseError& error) {
    throw ImportFailure(file, error.line, error.message);
  }

  TRegistry registry;
  if (const std::optional<ImportStop> stop = ApplyRegChanges(registry, changes)) {
    registry.Rollback();
    const RegChange& change = *stop->change;
    std::string what;
    switch (stop->why) {
      case ImportStop::Why::KeyNotCreated:
        what = CannotCreate(change.key, "could not be created in " + StoreLocation());
        break;
      case ImportStop::Why::StoreUnavailable:
        what = "the key " + change.key.Full() + " could not be deleted: " + stop->detail;
        break;
      case ImportStop::Why::KeyNotDeleted:
        what = "the key " + change.key.Full() + " could not be deleted";
        break;
      case ImportStop::Why::ValueNotSet:
        what = stop->detail;
        break;
      case ImportStop::Why::ValueNotDeleted:
        what = "the value " + ShownName(change.value.name) + " could not be deleted";
        break;
    }
    throw ImportFailure(file, change.line, what, true);
  }
  CommitOrFail(registry);
  std::cout << "The operation completed successfully.\n";
  return 0;
}

// A message as the "ERROR:" line shows it: a sentence, with a capital first letter and a full
// stop. Messages start in lower case and end bare so that one can be put inside another (an
// import's "FILE, line N: " before what went wrong); only the whole is made a sentence. One that
// starts with a file name keeps the name as given.
std::string Sentence(std::string text, bool starts_with_name = false) {
  if (!starts_with_name && !text.empty()) text[0] = AsciiUpper(text[0]);
  return text + ".";
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << kUsage;
    return 1;
  }
  const std::string command = AsciiLowerCopy(args[0]);
  if (command == "/?" || command == "-?" || command == "-h" || command == "--help" ||
      command == "help") {
    std::cout << kUsage;
    return 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const std::string& arg : rest) {
    if (arg == "/?" || arg == "-?") {
      std::cout << kUsage;
      return 0;
    }
  }
  try {
    int code = 1;
    if (command == "query") {
      code = Query(rest);
    } else if (command == "add") {
      code = Add(rest);
    } else if (command == "delete") {
      code = Delete(rest);
    } else if (command == "export") {
      code = Export(rest);
    } else if (command == "import") {
      code = Import(rest);
    } else {
      throw UsageError{"unknown command '" + args[0] + "'"};
    }
    // What was printed must have arrived: a query into a full disk is no success.
    if (!(std::cout << std::flush)) throw Failure{"the output could not be written"};
    return code;
  } catch (const UsageError& error) {
    std::cerr << "ERROR: " << Sentence(error.message) << "\nType \"wortwise-reg /?\" for usage.\n";
  } catch (const Failure& error) {
    std::cerr << "ERROR: " << Sentence(error.message, error.starts_with_name) << "\n";
  } catch (const std::exception& error) {
    // FileError among them, whose message says what could not be done with which file.
    std::cerr << "ERROR: " << Sentence(error.what()) << "\n";
  }
  return 1;
}

}  // namespace
}  // namespace wortwise::reg

int main(int argc, char** argv) {
  return wortwise::reg::Run(std::vector<std::string>(argv + 1, argv + argc));
}
