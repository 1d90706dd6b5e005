// wortwise-reg: look at, fix, back up and carry the values Wortwise keeps, with the commands and
// the .reg files Windows users know.

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "registry/Registry.h"
#include "registry/RegistryStore.h"
#include "tools/wortwise-reg/RegText.h"

namespace wortwise::reg {
namespace {

constexpr std::string_view kUsage =
    R"(Usage:
  wortwise-reg query  KEY [/v NAME | /ve] [/s]
  wortwise-reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
  wortwise-reg delete KEY [/v NAME | /ve | /va] [/f]
  wortwise-reg export KEY FILE [/y]
  wortwise-reg import FILE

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
)"
#ifdef _WIN32
    R"(         version 5.00 in UTF-16 LE, as the registry editor does; import also reads UTF-8
         files that start with a byte order mark and, without one, files in the ANSI code page.
)"
#else
    R"(         version 5.00 in UTF-8; import also reads the UTF-16 files the registry editor writes.
)"
#endif
    R"(         An import applies all of the file or, if any of it is wrong, none of it.
)";

struct Failure {
  std::string message;
  // A message that starts with a file name keeps it as given: "re5.reg" is not "Re5.reg".
  bool starts_with_name = false;
};

// "FILE, line N: what. Nothing was imported."
Failure ImportFailure(const std::string& file, int line, const std::string& what) {
  return Failure{file + ", line " + std::to_string(line) + ": " + what + ". Nothing was imported",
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
  bool force = false;                     // /f
  bool recurse = false;                   // /s
  bool overwrite_file = false;            // /y
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Options are written "/v" or "-v", in any case. Only these spellings are options, so a FILE
// that starts with "/" (an absolute path) is still a file.
std::optional<std::string> OptionName(std::string_view arg) {
  static const std::string_view kNames[] = {"v", "ve", "va", "t", "d", "f", "s", "y"};
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return std::nullopt;
  const std::string name = Lower(arg.substr(1));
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
    if (*name == "f") options.force = true;
    if (*name == "s") options.recurse = true;
    if (*name == "y") options.overwrite_file = true;
  }
  if (options.positional.size() < positional_count) {
    throw UsageError{std::string("missing ") +
                     (positional_count == 2 ? "key and file"
                      : command == "import" ? "file"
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

std::string StoreLocation() {
  const std::string location = DefaultRegistryStoreLocation();
  return location.empty() ? "the store (neither XDG_CONFIG_HOME nor HOME is set)" : location;
}

// Whether standard input is someone at a terminal. On Windows only a console counts: the C run
// time's test also takes the NUL device for a terminal.
bool InputIsTerminal() {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
  return isatty(0) != 0;
#endif
}

// Asks on the terminal; with no terminal to ask on, the answer is no.
bool Confirm(const std::string& question, const std::string& without_terminal) {
  if (!InputIsTerminal()) throw Failure{without_terminal};
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  const std::string reply = Lower(answer);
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

std::string ChildPath(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "\\" + name;
}

int Query(const std::vector<std::string>& args) {
  const Options options = ParseOptions(args, "query", "v ve s", 1);
  const KeyName key = ParseKeyOrFail(options.positional[0]);
  TRegistry registry;
  OpenOrFail(registry, key);
  std::string out;
  if (options.value_name) {
    const std::optional<RegistryValue> value = registry.ReadValue(*options.value_name);
    if (!value) {
      throw Failure{"the value " + ShownName(*options.value_name) + " was not found in " +
                    key.Full()};
    }
    out = "\n" + key.Full() + "\n" + ValueLine(*value) + "\n";
  } else {
    std::function<void(const KeyName&)> show = [&](const KeyName& shown) {
      registry.OpenKey("\\" + shown.path, false);
      out += "\n" + shown.Full() + "\n";
      for (const RegistryValue& value : registry.Values()) out += ValueLine(value);
      const std::vector<std::string> subkeys = registry.SubKeyNames();
      if (options.recurse) {
        for (const std::string& name : subkeys)
          show(KeyName{shown.root, ChildPath(shown.path, name)});
      } else if (!subkeys.empty()) {
        out += "\n";
        for (const std::string& name : subkeys) {
          out += KeyName{shown.root, ChildPath(shown.path, name)}.Full() + "\n";
        }
      }
    };
    show(key);
  }
  std::cout << out;
  return 0;
}

std::string ParseData(RegistryType type, const std::string& text) {
  switch (type) {
    case RegistryType::DWord: {
      std::uint64_t number = 0;
      const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
      const std::string_view digits = hex ? std::string_view(text).substr(2) : text;
      bool ok = !digits.empty() && digits.size() <= (hex ? 8u : 10u);
      for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) ok = false;
        number = number * (hex ? 16 : 10) + static_cast<std::uint64_t>(d < 0 ? 0 : d);
      }
      if (!ok || number > 0xFFFFFFFFu) {
        throw Failure{"'" + text +
                      "' is not a REG_DWORD: give a number from 0 to 4294967295, "
                      "or 0x0 to 0xffffffff"};
      }
      std::string bytes;
      for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((number >> shift) & 0xFF);
      return bytes;
    }
    case RegistryType::Binary: {
      std::string bytes;
      const auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      bool ok = text.size() % 2 == 0;
      for (std::size_t i = 0; ok && i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        ok = high >= 0 && low >= 0;
        bytes += static_cast<char>(high * 16 + low);
      }
      if (!ok) {
        throw Failure{"'" + text +
                      "' is not REG_BINARY data: give pairs of hexadecimal digits, "
                      "such as 0a1b2c"};
      }
      return bytes;
    }
    default:
      return text;
  }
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
  const std::string data =
      ParseData(type, options.data.value_or(type == RegistryType::DWord ? "0" : ""));
  if (options.value_name && Utf16Length(*options.value_name) > kMaxValueNameLength) {
    throw Failure{"the value name is longer than " + std::to_string(kMaxValueNameLength) +
                  " characters"};
  }

  TRegistry registry;
  registry.SetRootKey(key.root);
  if (!registry.OpenKey(key.path, true)) {
    throw Failure{"the key " + key.Full() + " could not be created or opened in " +
                  StoreLocation()};
  }
  if (options.value_name) {
    const std::string& name = *options.value_name;
    if (registry.ValueExists(name) && !options.force) {
      Confirm("Value " + ShownName(name) + " exists, overwrite",
              "the value " + ShownName(name) + " exists; add /f to overwrite it");
    }
    registry.WriteValue(name, type, data);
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
    if (!registry.KeyExists(key.path)) throw Failure{"the key " + key.Full() + " was not found"};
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
  TRegistry registry;
  OpenOrFail(registry, key);

  std::vector<ExportedKey> keys;
  std::function<void(const KeyName&)> collect = [&](const KeyName& current) {
    if (!registry.OpenKey("\\" + current.path, false)) return;  // deleted meanwhile
    keys.push_back({current.Full(), registry.Values()});
    for (const std::string& name : registry.SubKeyNames()) {
      collect(KeyName{current.root, ChildPath(current.path, name)});
    }
  };
  collect(key);

  std::error_code error;
  if (std::filesystem::exists(file, error) && !options.overwrite_file) {
    Confirm("File " + file.string() + " already exists. Overwrite it",
            "the file " + file.string() + " exists; add /y to overwrite it");
  }
  // Written beside the target and renamed over it, so a failed export leaves the old file.
  std::filesystem::path partial = file;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    const std::string text = FormatRegFile(keys);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      const std::string reason = std::strerror(errno);
      std::filesystem::remove(partial, error);
      throw Failure{"cannot write " + file.string() + ": " + reason};
    }
  }
  std::filesystem::rename(partial, file, error);
  if (error) {
    std::filesystem::remove(partial, error);
    throw Failure{"cannot write " + file.string() + ": " + error.message()};
  }
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int Import(const std::vector<std::string>& args) {
  const Options options = ParseOptions(args, "import", "", 1);
  const std::string& file = options.positional[0];
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure{"cannot read " + file + ": " + std::strerror(errno)};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw Failure{"cannot read " + file};

  std::vector<RegChange> changes;
  try {
    changes = ParseRegFile(buffer.str());
  } catch (const RegParseError& error) {
    throw ImportFailure(file, error.line, error.message);
  }

  TRegistry registry;
  const auto fail = [&](const RegChange& change, const std::string& what) {
    registry.Rollback();
    throw ImportFailure(file, change.line, what);
  };
  for (const RegChange& change : changes) {
    switch (change.kind) {
      case RegChange::Kind::OpenKey:
        registry.SetRootKey(change.key.root);
        registry.CloseKey();
        if (!registry.OpenKey(change.key.path, true)) {
          fail(change,
               "the key " + change.key.Full() + " could not be created in " + StoreLocation());
        }
        break;
      case RegChange::Kind::DeleteKey:
        registry.SetRootKey(change.key.root);
        registry.CloseKey();
        if (registry.KeyExists(change.key.path) && !registry.DeleteKey(change.key.path)) {
          fail(change, "the key " + change.key.Full() + " could not be deleted");
        }
        break;
      case RegChange::Kind::SetValue:
        try {
          registry.WriteValue(change.value.name, change.value.type, change.value.data);
        } catch (const ERegistryException& error) {
          fail(change, error.what());
        }
        break;
      case RegChange::Kind::DeleteValue:
        if (registry.ValueExists(change.value.name) && !registry.DeleteValue(change.value.name)) {
          fail(change, "the value " + ShownName(change.value.name) + " could not be deleted");
        }
        break;
    }
  }
  CommitOrFail(registry);
  std::cout << "The operation completed successfully.\n";
  return 0;
}

std::string Sentence(std::string text, bool starts_with_name = false) {
  if (!starts_with_name && !text.empty() && text[0] >= 'a' && text[0] <= 'z') {
    text[0] = static_cast<char>(text[0] - 32);
  }
  return text + ".";
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << kUsage;
    return 1;
  }
  const std::string command = Lower(args[0]);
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
    if (command == "query") return Query(rest);
    if (command == "add") return Add(rest);
    if (command == "delete") return Delete(rest);
    if (command == "export") return Export(rest);
    if (command == "import") return Import(rest);
    throw UsageError{"unknown command '" + args[0] + "'"};
  } catch (const UsageError& error) {
    std::cerr << "ERROR: " << Sentence(error.message) << "\nType \"wortwise-reg /?\" for usage.\n";
  } catch (const Failure& error) {
    std::cerr << "ERROR: " << Sentence(error.message, error.starts_with_name) << "\n";
  } catch (const std::exception& error) {
    std::cerr << "ERROR: " << Sentence(error.what()) << "\n";
  }
  return 1;
}

}  // namespace
}  // namespace wortwise::reg

int main(int argc, char** argv) {
  return wortwise::reg::Run(std::vector<std::string>(argv + 1, argv + argc));
}
