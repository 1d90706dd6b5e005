#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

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
using detail::ParseHex;
using detail::StartsWithIgnoringCase;

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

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

// The bytes of a file whose lines are in a code page, as UTF-8, a line at a time so that a fault
// names its line.
std::string CodePageToUtf8(std::string_view bytes, const CodePage& from) {
  std::string text;
  text.reserve(bytes.size());
  int line = 1;
  for (std::size_t start = 0; start < bytes.size(); ++line) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    const std::optional<std::string> converted = from.ToUtf8(bytes.substr(start, end - start));
    if (!converted) {
      throw RegParseError{line,
                          "this line has bytes that are no character in code page " + from.Name()};
    }
    text += *converted;
    start = end;
  }
  return text;
}

DecodedFile Decode(std::string_view bytes, const std::optional<CodePage>& code_page) {
  const ByteOrderMark mark = FindByteOrderMark(bytes);
  const std::string_view after_mark = bytes.substr(ByteOrderMarkSize(mark));
  switch (mark) {
    case ByteOrderMark::Utf16Le:
      if (bytes.size() % 2 != 0) {
        throw RegParseError{1, "the UTF-16 file has an odd number of bytes"};
      }
      return {Utf16LeToUtf8(after_mark), true, std::nullopt};
    case ByteOrderMark::Utf16Be:
      throw RegParseError{1, "big-endian UTF-16 is not supported; save the file as UTF-16 LE"};
    case ByteOrderMark::Utf8: {
      const std::size_t bad = FirstNonUtf8(after_mark);
      if (bad != std::string_view::npos) {
        throw RegParseError{LineAt(after_mark, bad),
                            "the file starts as UTF-8 but this line is not UTF-8"};
      }
      return {std::string(after_mark), true, std::nullopt};
    }
    case ByteOrderMark::None:
      break;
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
  std::string text = CodePageToUtf8(bytes, *from);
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

// Reads a decoded file line by line, one function for each kind of line; each throws
// RegParseError with the number of the line it reads at its first fault.
class Reader {
 public:
  explicit Reader(DecodedFile file) : file_(std::move(file)), lines_(SplitLines(file_.text)) {}
  // The lines are views of the file's text.
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::vector<RegChange> ReadAll() {
    std::vector<RegChange> changes;
    for (index_ = ReadHeader() + 1; index_ < lines_.size(); ++index_) {
      line_no_ = static_cast<int>(index_) + 1;
      const std::string_view line = Trim(lines_[index_]);
      if (IsBlankOrComment(line)) continue;
      changes.push_back(line.front() == '[' ? ReadKeyLine(line) : ReadValueLine(line));
    }
    return changes;
  }

 private:
  enum class Section { None, Key, Deleted };

  [[noreturn]] void Fail(std::string message) const {
    throw RegParseError{line_no_, std::move(message)};
  }

  // The first line that is not blank names the format: "Windows Registry Editor Version 5.00",
  // whose text data in hex is UTF-16, or "REGEDIT4". Returns its index.
  std::size_t ReadHeader() {
    std::size_t index = 0;
    while (index < lines_.size() && TrimRight(lines_[index]).empty()) ++index;
    if (index == lines_.size()) throw RegParseError{1, "the file is empty"};
    const std::string_view header = TrimRight(lines_[index]);
    if (header != kHeaderV5 && header != kHeaderV4) {
      throw RegParseError{static_cast<int>(index) + 1,
                          "not a registry file: the first line must be \"" +
                              std::string(kHeaderV5) + "\" or \"" + std::string(kHeaderV4) + "\""};
    }
    unicode_ = header == kHeaderV5;
    return index;
  }

  // Blank lines and "; comments" change nothing.
  static bool IsBlankOrComment(std::string_view line) {
    return line.empty() || line.front() == ';';
  }

  // "[KEY]" or "[-KEY]".
  RegChange ReadKeyLine(std::string_view line) {
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) Fail("a key line has no ']'");
    if (!TrimLeft(line.substr(close + 1)).empty()) Fail("unexpected text after ']'");
    const std::string_view name = line.substr(1, close - 1);
    if (!name.empty() && name.front() == '-') return ReadKeyDeletion(name.substr(1));
    return ReadKeyOpening(name);
  }

  // "[KEY]": the key is created if need be, and the value lines after it go to it.
  RegChange ReadKeyOpening(std::string_view name) {
    KeyName key = KeyNamed(name);
    key.path = Local(std::move(key.path));
    section_ = Section::Key;
    return {RegChange::Kind::OpenKey, std::move(key), {}, line_no_};
  }

  // "[-KEY]": the key goes with everything below it; no value lines may follow.
  RegChange ReadKeyDeletion(std::string_view name) {
    KeyName key = KeyNamed(name);
    if (key.path.empty()) Fail("a root key cannot be deleted");
    key.path = Local(std::move(key.path));
    section_ = Section::Deleted;
    return {RegChange::Kind::DeleteKey, std::move(key), {}, line_no_};
  }

  KeyName KeyNamed(std::string_view name) const {
    // The store ends a key's path at a zero, so "[-HKCU\Software<zero>\X]" would delete all
    // of HKCU\Software.
    if (name.find('\0') != std::string_view::npos) {
      Fail("a key name cannot hold a zero character");
    }
    std::optional<KeyName> key = ParseKeyName(name);
    if (!key) {
      Fail("'" + std::string(name) +
           "' is not a key name (it must start with a root such as HKEY_CURRENT_USER and have "
           "no empty part)");
    }
    return std::move(*key);
  }

  // "NAME"=DATA or @=DATA for the unnamed value, in the key of the last [KEY] line. DATA is
  // "TEXT", dword:, hex: or hex(N):, or - to delete the value.
  RegChange ReadValueLine(std::string_view line) {
    if (line.front() != '"' && line.front() != '@') {
      Fail("expected a [key] line, a \"name\"=value line or a ; comment");
    }
    if (section_ == Section::None) Fail("a value comes before any [key] line");
    if (section_ == Section::Deleted) {
      Fail("a value follows a [-key] line, which deletes its key");
    }
    RegistryValue value;
    const std::string_view data = ReadValueName(line, value.name);
    if (data == "-") return {RegChange::Kind::DeleteValue, {}, std::move(value), line_no_};
    if (!data.empty() && data.front() == '"') {
      ReadQuotedData(data, value);
    } else if (StartsWithIgnoringCase(data, "dword:")) {
      ReadDwordData(data.substr(6), value);
    } else if (StartsWithIgnoringCase(data, "hex")) {
      ReadHexData(data.substr(3), value);
    } else {
      Fail("unrecognised value data (expected \"text\", dword:, hex:, hex(N): or -)");
    }
    return {RegChange::Kind::SetValue, {}, std::move(value), line_no_};
  }

  // The name ("" for @); returns what follows the '=', blanks dropped.
  std::string_view ReadValueName(std::string_view line, std::string& name) const {
    std::string_view rest;
    if (line.front() == '@') {
      rest = line.substr(1);
    } else {
      std::string quoted = ParseQuoted(line, rest, line_no_);
      if (quoted.find('\0') != std::string::npos) {
        Fail("a value name cannot hold a zero character (\\0)");
      }
      if (Utf16Length(quoted) > kMaxValueNameLength) {
        Fail("a value name is longer than " + std::to_string(kMaxValueNameLength) + " characters");
      }
      name = Local(std::move(quoted));
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest.front() != '=') Fail("expected '=' after the value name");
    return TrimLeft(rest.substr(1));
  }

  // "TEXT": REG_SZ, nothing after the closing quote.
  void ReadQuotedData(std::string_view data, RegistryValue& value) const {
    std::string_view after;
    value.type = RegistryType::String;
    value.data = Local(ParseQuoted(data, after, line_no_));
    if (!TrimLeft(after).empty()) Fail("unexpected text after the quoted value");
  }

  // dword:DIGITS, 1 to 8 hex digits: REG_DWORD, little-endian as the registry keeps it.
  void ReadDwordData(std::string_view digits, RegistryValue& value) const {
    const std::optional<std::uint32_t> number = ParseHex(digits, 8);
    if (!number) Fail("dword: needs 1 to 8 hexadecimal digits");
    value.type = RegistryType::DWord;
    value.data = detail::DwordBytes(*number);
  }

  // hex:BYTES (REG_BINARY) or hex(N):BYTES (type N), continued over lines. Text types hold
  // their text in the file's encoding.
  void ReadHexData(std::string_view rest, RegistryValue& value) {
    value.type = ReadHexType(rest);
    if (rest.empty() || rest.front() != ':') Fail("expected ':' after hex");
    value.data = ReadHexBytes(JoinContinuedLines(rest.substr(1)));
    if (IsTextType(value.type)) value.data = TextFromHex(std::move(value.data));
  }

  // "(N)" after hex, taken off `rest`: type N, in hex; without it, REG_BINARY.
  RegistryType ReadHexType(std::string_view& rest) const {
    if (rest.empty() || rest.front() != '(') return RegistryType::Binary;
    const std::size_t close = rest.find(')');
    const std::optional<std::uint32_t> type =
        close == std::string_view::npos ? std::nullopt : ParseHex(rest.substr(1, close - 1), 8);
    if (!type) Fail("hex(...) needs a hexadecimal type number");
    rest.remove_prefix(close + 1);
    return static_cast<RegistryType>(*type);
  }

  // Continued lines: a trailing "\" joins the next line, whatever it holds, its leading blanks
  // dropped. The lines taken are not read again; a fault in them is the first line's.
  std::string JoinContinuedLines(std::string_view first) {
    std::string list(first);
    while (!list.empty() && list.back() == '\\') {
      list.pop_back();
      if (++index_ >= lines_.size()) Fail("the file ends inside a continued hex value");
      list += Trim(lines_[index_]);
    }
    return list;
  }

  // Bytes of two hex digits each, separated by commas; one comma may end the list.
  std::string ReadHexBytes(std::string_view list) const {
    std::string bytes;
    std::string_view items = TrimRight(list);
    if (!items.empty() && items.back() == ',') items.remove_suffix(1);
    while (!items.empty()) {
      const std::size_t comma = items.find(',');
      const std::string_view item = Trim(items.substr(0, comma));
      // Exactly two digits: "hex:1" or "hex:123" is a mistake, not a byte.
      const std::optional<std::uint32_t> byte = item.size() == 2 ? ParseHex(item, 2) : std::nullopt;
      if (!byte) Fail("'" + std::string(item) + "' is not a byte in hex (two hexadecimal digits)");
      bytes += static_cast<char>(*byte);
      items = comma == std::string_view::npos ? std::string_view() : items.substr(comma + 1);
    }
    return bytes;
  }

  // Text data in hex: UTF-16 in a version 5 file; in a REGEDIT4 file, bytes of its code page,
  // or of the store's own encoding when it has none.
  std::string TextFromHex(std::string bytes) const {
    if (unicode_) {
      if (bytes.size() % 2 != 0) Fail("UTF-16 text data has an odd number of bytes");
      std::optional<std::string> converted = Utf16LeToLocal(bytes);
      if (!converted) throw Unrepresentable(line_no_);
      return std::move(*converted);
    }
    if (!file_.code_page) return bytes;
    std::optional<std::string> converted = file_.code_page->ToUtf8(bytes);
    if (!converted) {
      Fail("the text data has bytes that are no character in code page " + file_.code_page->Name());
    }
    return Local(std::move(*converted));
  }

  // Names and quoted texts as the store keeps them.
  std::string Local(std::string text) const {
    if (!file_.utf8) return text;
    std::optional<std::string> converted = Utf8ToLocal(text);
    if (!converted) throw Unrepresentable(line_no_);
    return std::move(*converted);
  }

  const DecodedFile file_;
  const std::vector<std::string_view> lines_;
  std::size_t index_ = 0;  // of the line being read
  int line_no_ = 1;        // where the line being read starts, counted from 1
  bool unicode_ = false;   // a version 5 file
  Section section_ = Section::None;
};

}  // namespace

std::vector<RegChange> ParseRegFile(std::string_view bytes,
                                    const std::optional<CodePage>& code_page) {
  return Reader(Decode(bytes, code_page)).ReadAll();
}

}  // namespace wortwise::reg
