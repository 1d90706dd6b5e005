#include "tools/wortwise-reg/text/Names.h"

#include <cstdint>
#include <cstdio>

#include "numeric/AsciiCase.h"
#include "tools/wortwise-reg/text/Common.h"

namespace wortwise::reg {

std::string KeyName::Full() const {
  std::string full(RegistryRootName(root));
  if (!path.empty()) {
    full += '\\';
    full += path;
  }
  return full;
}

std::optional<KeyName> ParseKeyName(std::string_view text) {
  static const struct {
    std::string_view short_name;
    RegistryRoot root;
  } kShortNames[] = {
      {"HKCR", RegistryRoot::ClassesRoot},   {"HKCU", RegistryRoot::CurrentUser},
      {"HKLM", RegistryRoot::LocalMachine},  {"HKU", RegistryRoot::Users},
      {"HKCC", RegistryRoot::CurrentConfig},
  };
  const std::size_t slash = text.find('\\');
  const std::string_view root_name = text.substr(0, slash);
  std::optional<RegistryRoot> root;
  for (const auto& entry : kShortNames) {
    if (SameTextAscii(root_name, entry.short_name)) root = entry.root;
  }
  for (RegistryRoot candidate : kRegistryRoots) {
    if (SameTextAscii(root_name, RegistryRootName(candidate))) root = candidate;
  }
  if (!root) return std::nullopt;

  std::string_view path =
      slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (!path.empty()) {
    for (std::size_t start = 0;;) {
      const std::size_t end = path.find('\\', start);
      if (end == start || start == path.size()) return std::nullopt;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  return KeyName{*root, std::string(path)};
}

std::string_view TypeName(RegistryType type) {
  static constexpr std::string_view kNames[] = {
      "REG_NONE",
      "REG_SZ",
      "REG_EXPAND_SZ",
      "REG_BINARY",
      "REG_DWORD",
      "REG_DWORD_BIG_ENDIAN",
      "REG_LINK",
      "REG_MULTI_SZ",
      "REG_RESOURCE_LIST",
      "REG_FULL_RESOURCE_DESCRIPTOR",
      "REG_RESOURCE_REQUIREMENTS_LIST",
      "REG_QWORD",
  };
  const auto index = static_cast<std::uint32_t>(type);
  return index < std::size(kNames) ? kNames[index] : "REG_UNKNOWN";
}

std::optional<RegistryType> ParseTypeName(std::string_view name) {
  for (RegistryType type : {RegistryType::String, RegistryType::ExpandString, RegistryType::Binary,
                            RegistryType::DWord}) {
    if (SameTextAscii(name, TypeName(type))) return type;
  }
  return std::nullopt;
}

std::string DisplayData(const RegistryValue& value) {
  const std::string& data = value.data;
  switch (value.type) {
    case RegistryType::String:
    case RegistryType::ExpandString:
      return data.substr(0, data.find('\0'));
    case RegistryType::MultiString: {
      // The strings one after another, each followed by "\0", as `reg query` shows them.
      std::string shown;
      std::string_view rest(data);
      while (!rest.empty() && rest.back() == '\0') rest.remove_suffix(1);
      for (char c : rest) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
      return shown;
    }
    case RegistryType::DWord:
    case RegistryType::QWord:
      if (data.size() == (value.type == RegistryType::DWord ? 4u : 8u)) {
        std::uint64_t number = 0;
        for (std::size_t i = data.size(); i-- > 0;) {
          number = number << 8 | static_cast<unsigned char>(data[i]);
        }
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(number));
        return text;
      }
      break;
    default:
      break;
  }
  std::string shown;
  for (char c : data) shown += detail::Hex(static_cast<unsigned char>(c), 2, true);
  return shown;
}

std::optional<std::string> ParseData(RegistryType type, std::string_view text) {
  switch (type) {
    case RegistryType::DWord: {
      const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
      if (hex) {
        const std::optional<std::uint32_t> number = detail::ParseHex(text.substr(2), 8);
        if (!number) return std::nullopt;
        return detail::DwordBytes(*number);
      }
      // At most ten digits, so that the sum cannot overflow before it is checked.
      if (text.empty() || text.size() > 10) return std::nullopt;
      std::uint64_t number = 0;
      for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (number > 0xFFFFFFFFu) return std::nullopt;
      return detail::DwordBytes(static_cast<std::uint32_t>(number));
    }
    case RegistryType::Binary: {
      if (text.size() % 2 != 0) return std::nullopt;
      std::string bytes;
      for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::optional<std::uint32_t> byte = detail::ParseHex(text.substr(i, 2), 2);
        if (!byte) return std::nullopt;
        bytes += static_cast<char>(*byte);
      }
      return bytes;
    }
    default:
      return std::string(text);
  }
}

}  // namespace wortwise::reg
