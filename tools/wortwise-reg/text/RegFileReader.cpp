#include <algorithm>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tools/wortwise-reg/text/Common.h"
#include "tools/wortwise-reg/text/RegFile.h"

namespace wortwise::reg {
namespace {

using detail::IsTextType;
using detail::kHeaderV4;
using detail::kHeaderV5;
using detail::StartsWithIgnoringCase;

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to `max_digits` hex digits, nothing else.
std::optional<std::uint32_t> ParseHex(std::string_view digits, std::size_t max_digits) {
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// Parses a quoted .reg string starting at text[0] == '"'. Besides "\\" and "\"", the escapes
// of control characters that registry editors write for texts with line ends: "\r", "\n", "\t"
// and "\0". Returns the text and sets `rest` to what follows the closing quote.
std::string ParseQuoted(std::string_view text, std::string_view& rest, int line) {
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      rest = text.substr(i + 1);
      return out;
    }
    if (c == '\\') {
      if (i + 1 >= text.size()) break;
      const char next = text[++i];
      switch (next) {
        case '\\':
        case '"':
          out += next;
          break;
        case 'r':
          out += '\r';
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case '0':
          out += '\0';
          break;
        default:
          throw RegParseError{line, std::string("unknown escape '\\") + next +
                                        "' in a quoted text (only \\\\, \\\", \\r, \\n, "
                                        "\\t and \\0 are allowed)"};
      }
      continue;
    }
    out += c;
  }
  throw RegParseError{line, "a quoted text has no closing '\"'"};
}

int LineAt(std::string_view text, std::size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// The file's text, and whether it is UTF-8 rather than Windows' ANSI code page.
struct DecodedFile {
  std::string text;
  bool utf8;
  // Text data in hex of a REGEDIT4 file, in the file's code page; nothing where the file is not
  // in a code page or its text stays as the store keeps it.
  std::optional<CodePage> code_page;
};

#ifndef _WIN32
// The header, whatever the encoding of the rest: the first line that is not blank.
bool IsRegedit4(std::string_view bytes) {
  const std::size_t start = bytes.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos &&
         TrimRight(bytes.substr(start, bytes.find_first_of("\r\n", start) - start)) == kHeaderV4;
}
#endif

DecodedFile Decode(std::string_view bytes, const std::optional<CodePage>& code_page) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2 != 0) throw RegParseError{1, "the UTF-16 file has an odd number of bytes"};
    return {Utf16LeToUtf8(bytes.substr(2)), true, std::nullopt};
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    throw RegParseError{1, "big-endian UTF-16 is not supported; save the file as UTF-16 LE"};
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    const std::size_t bad = FirstNonUtf8(bytes);
    if (bad != std::string_view::npos) {
      throw RegParseError{LineAt(bytes, bad),
                          "the file starts as UTF-8 but this line is not UTF-8"};
    }
    return {std::string(bytes), true, std::nullopt};
  }
  // Without a byte order mark: in the code page asked for; else, on Windows, in the ANSI code
  // page as the store keeps texts. Elsewhere a REGEDIT4 file is in the ANSI code page of the
  // Windows that wrote it, taken to be Windows-1252, and so is a version 5 file that is not
  // UTF-8: the store's texts are UTF-8.
  std::optional<CodePage> from = code_page;
#ifndef _WIN32
  if (!from && (IsRegedit4(bytes) || FirstNonUtf8(bytes) != std::string_view::npos)) {
    from = CodePage::Named("");
  }
#endif
  if (!from) return {std::string(bytes), false, std::nullopt};
  std::string text;
  text.reserve(bytes.size());
  int line = 1;
  for (std::size_t start = 0; start < bytes.size(); ++line) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    const std::optional<std::string> converted = from->ToUtf8(bytes.substr(start, end - start));
    if (!converted) {
      throw RegParseError{line,
                          "this line has bytes that are no character in code page " + from->Name()};
    }
    text += *converted;
    start = end;
  }
  return {std::move(text), true, std::move(from)};
}

RegParseError Unrepresentable(int line) {
#ifdef _WIN32
  return RegParseError{line, "a name or text has characters that this system's ANSI code page (" +
                                 std::to_string(GetACP()) + ") cannot hold"};
#else
  return RegParseError{line, "a name or text has characters that cannot be stored"};
#endif
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The line end after the last line starts no new one.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<RegChange> ParseRegFile(std::string_view bytes,
                                    const std::optional<CodePage>& code_page) {
  const DecodedFile file = Decode(bytes, code_page);
  const std::string& text = file.text;
  const std::vector<std::string_view> lines = SplitLines(text);
  // Names and quoted texts as the store keeps them.
  const auto local = [&](std::string value, int line) {
    if (!file.utf8) return value;
    std::optional<std::string> converted = Utf8ToLocal(value);
    if (!converted) throw Unrepresentable(line);
    return std::move(*converted);
  };

  std::size_t index = 0;
  while (index < lines.size() && TrimRight(lines[index]).empty()) ++index;
  if (index == lines.size()) throw RegParseError{1, "the file is empty"};
  const std::string_view header = TrimRight(lines[index]);
  bool unicode = false;
  if (header == kHeaderV5) {
    unicode = true;
  } else if (header != kHeaderV4) {
    throw RegParseError{static_cast<int>(index) + 1,
                        "not a registry file: the first line must be \"" + std::string(kHeaderV5) +
                            "\" or \"" + std::string(kHeaderV4) + "\""};
  }
  ++index;

  std::vector<RegChange> changes;
  enum class Section { None, Key, Deleted } section = Section::None;
  for (; index < lines.size(); ++index) {
    const int line_no = static_cast<int>(index) + 1;
    std::string_view line = TrimRight(TrimLeft(lines[index]));
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      if (close == std::string_view::npos) throw RegParseError{line_no, "a key line has no ']'"};
      if (!TrimLeft(line.substr(close + 1)).empty()) {
        throw RegParseError{line_no, "unexpected text after ']'"};
      }
      std::string_view name = line.substr(1, close - 1);
      const bool remove = !name.empty() && name.front() == '-';
      if (remove) name.remove_prefix(1);
      std::optional<KeyName> key = ParseKeyName(name);
      if (!key) {
        throw RegParseError{line_no, "'" + std::string(name) +
                                         "' is not a key name (it must start with a root such "
                                         "as HKEY_CURRENT_USER and have no empty part)"};
      }
      if (remove && key->path.empty()) {
        throw RegParseError{line_no, "a root key cannot be deleted"};
      }
      key->path = local(std::move(key->path), line_no);
      changes.push_back(
          {remove ? RegChange::Kind::DeleteKey : RegChange::Kind::OpenKey, *key, {}, line_no});
      section = remove ? Section::Deleted : Section::Key;
      continue;
    }

    if (line.front() != '"' && line.front() != '@') {
      throw RegParseError{line_no, "expected a [key] line, a \"name\"=value line or a ; comment"};
    }
    if (section == Section::None) {
      throw RegParseError{line_no, "a value comes before any [key] line"};
    }
    if (section == Section::Deleted) {
      throw RegParseError{line_no, "a value follows a [-key] line, which deletes its key"};
    }
    RegistryValue value;
    std::string_view rest;
    if (line.front() == '@') {
      rest = line.substr(1);
    } else {
      std::string name = ParseQuoted(line, rest, line_no);
      if (name.find('\0') != std::string::npos) {
        throw RegParseError{line_no, "a value name cannot hold a zero character (\\0)"};
      }
      if (Utf16Length(name) > kMaxValueNameLength) {
        throw RegParseError{line_no, "a value name is longer than " +
                                         std::to_string(kMaxValueNameLength) + " characters"};
      }
      value.name = local(std::move(name), line_no);
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest.front() != '=') {
      throw RegParseError{line_no, "expected '=' after the value name"};
    }
    rest = TrimLeft(rest.substr(1));

    if (rest == "-") {
      changes.push_back({RegChange::Kind::DeleteValue, {}, std::move(value), line_no});
      continue;
    }
    if (!rest.empty() && rest.front() == '"') {
      std::string_view after;
      value.type = RegistryType::String;
      value.data = local(ParseQuoted(rest, after, line_no), line_no);
      if (!TrimLeft(after).empty()) {
        throw RegParseError{line_no, "unexpected text after the quoted value"};
      }
    } else if (StartsWithIgnoringCase(rest, "dword:")) {
      const std::optional<std::uint32_t> number = ParseHex(rest.substr(6), 8);
      if (!number) {
        throw RegParseError{line_no, "dword: needs 1 to 8 hexadecimal digits"};
      }
      value.type = RegistryType::DWord;
      for (int shift = 0; shift < 32; shift += 8) {
        value.data += static_cast<char>((*number >> shift) & 0xFF);
      }
    } else if (StartsWithIgnoringCase(rest, "hex")) {
      rest.remove_prefix(3);
      value.type = RegistryType::Binary;
      if (!rest.empty() && rest.front() == '(') {
        const std::size_t close = rest.find(')');
        const std::optional<std::uint32_t> type =
            close == std::string_view::npos ? std::nullopt : ParseHex(rest.substr(1, close - 1), 8);
        if (!type) throw RegParseError{line_no, "hex(...) needs a hexadecimal type number"};
        value.type = static_cast<RegistryType>(*type);
        rest.remove_prefix(close + 1);
      }
      if (rest.empty() || rest.front() != ':') {
        throw RegParseError{line_no, "expected ':' after hex"};
      }
      std::string list(rest.substr(1));
      // Continued lines: a trailing "\" joins the next line, whose leading blanks are dropped.
      while (!list.empty() && list.back() == '\\') {
        list.pop_back();
        if (++index >= lines.size()) {
          throw RegParseError{line_no, "the file ends inside a continued hex value"};
        }
        list += TrimRight(TrimLeft(lines[index]));
      }
      std::string_view items = TrimRight(list);
      if (!items.empty() && items.back() == ',') items.remove_suffix(1);
      while (!items.empty()) {
        const std::size_t comma = items.find(',');
        const std::string_view item = TrimRight(TrimLeft(items.substr(0, comma)));
        // Exactly two digits: "hex:1" or "hex:123" is a mistake, not a byte.
        const std::optional<std::uint32_t> byte =
            item.size() == 2 ? ParseHex(item, 2) : std::nullopt;
        if (!byte) {
          throw RegParseError{
              line_no, "'" + std::string(item) + "' is not a byte in hex (two hexadecimal digits)"};
        }
        value.data += static_cast<char>(*byte);
        items = comma == std::string_view::npos ? std::string_view() : items.substr(comma + 1);
      }
      if (unicode && IsTextType(value.type)) {
        if (value.data.size() % 2 != 0) {
          throw RegParseError{line_no, "UTF-16 text data has an odd number of bytes"};
        }
        std::optional<std::string> converted = Utf16LeToLocal(value.data);
        if (!converted) throw Unrepresentable(line_no);
        value.data = std::move(*converted);
      } else if (file.code_page && IsTextType(value.type)) {
        std::optional<std::string> converted = file.code_page->ToUtf8(value.data);
        if (!converted) {
          throw RegParseError{line_no,
                              "the text data has bytes that are no character in code page " +
                                  file.code_page->Name()};
        }
        value.data = local(std::move(*converted), line_no);
      }
    } else {
      throw RegParseError{line_no,
                          "unrecognised value data (expected \"text\", dword:, hex:, hex(N): "
                          "or -)"};
    }
    changes.push_back({RegChange::Kind::SetValue, {}, std::move(value), line_no});
  }
  return changes;
}

}  // namespace wortwise::reg
