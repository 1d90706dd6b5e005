/*
 * Translates between .reg files and the program's registry data, in both directions. ParseRegFile
 * has Decode turn the bytes into one text, splits it into lines and returns the changes in file
 * order, throwing RegParseError with a line number at the first mistake. FormatRegFile writes
 * RegFileStart() once and then a FormatRegKey() block for each key, all in UTF-16 LE. Between the
 * two lies the encoding of the store, the ANSI code page on Windows and UTF-8 elsewhere, which the
 * functions with Local in their names convert to and from.
 */
#include "tools/wortwise-reg/RegText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "numeric/AsciiCase.h"

namespace wortwise::reg {
namespace {

constexpr std::string_view kHeaderV5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderV4 = "REGEDIT4";

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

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
  // Callers pass at most 8 as `max_digits`, which is what keeps the value within 32 bits.
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// `width` is a minimum, filled with zeros: 5 with width 2 gives "05", while a number with more
// digits than the width is written in full.
std::string Hex(std::uint32_t value, int width, bool upper) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", width, value);
  return text;
}

// Example for U+20AC, which takes three bytes: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Low byte first. The value must fit in 16 bits, so a code point above U+FFFF has to be split into
// a surrogate pair by the caller.
void AppendUtf16(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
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
      // A backslash as the last character leaves the loop and is reported as a missing closing
      // quote.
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
          // Adds a real zero byte to the text. ParseRegFile refuses one in a value name but lets
          // it stand in a value's data.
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

// A name or text in quotes. Line ends are escaped so that the line stays one line; texts that
// hold them are written as hex instead (FitsQuoted), which every tool reads back exactly.
std::string QuoteForFile(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
  }
  out += '"';
  return out;
}

// Texts that go out quoted. Line ends and zero bytes would need escapes that not every tool
// reads, so texts holding them go out as hex bytes.
bool FitsQuoted(std::string_view text) {
  // The length is given because the literal begins with a zero byte; without it the view would be
  // empty and the search would find nothing.
  return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

// `line` arrives holding the name and the type prefix, and the bytes are added to it. A continued
// line starts with two blanks and takes 25 bytes of three characters each, "xx,", so it is 77
// columns wide and 78 with its backslash. Empty data yields the prefix alone.
void AppendHexValue(std::string& out, std::string line, std::string_view bytes) {
  // Lines stay within 80 columns, continued with a trailing "\" as the registry editor writes
  // them.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string piece = Hex(static_cast<unsigned char>(bytes[i]), 2, false);
    if (i + 1 < bytes.size()) piece += ',';
    if (line.size() + piece.size() > 78) {
      out += line;
      out += "\\\r\n";
      line = "  ";
    }
    line += piece;
  }
  out += line;
  out += "\r\n";
}

// The bytes a .reg file's text types hold in UTF-16 in a version 5 file.
bool IsTextType(RegistryType type) {
  return type == RegistryType::String || type == RegistryType::ExpandString ||
         type == RegistryType::MultiString;
}

// Where the first byte that does not belong to UTF-8 is, as Utf8ToUtf16Le reads it; npos when
// every byte does.
std::size_t FirstNonUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const std::uint32_t lead = b(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only begin overlong forms, and
    // anything above 0xF4 would lie beyond U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) return i;
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + need > text.size()) return i;
    // Keeps the payload bits of the lead byte: for a three-byte sequence the mask is 0xFF >> 4 =
    // 0x0F, so 0xE2 leaves 2.
    std::uint32_t cp = lead & (0xFF >> (need + 1));
    for (std::size_t k = 1; k < need; ++k) {
      if ((b(i + k) & 0xC0) != 0x80) return i;
      cp = cp << 6 | (b(i + k) & 0x3F);
    }
    // The smallest code point that needs this many bytes. E0 80 80 decodes to 0, which is below
    // 0x800, and is refused as overlong. These tests must stay the same as those in Utf8ToUtf16Le,
    // or a file would pass here and be read differently there.
    const std::uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += need;
  }
  return std::string_view::npos;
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
  // The npos test has to come first, since substr() throws when its start lies past the end.
  return start != std::string_view::npos &&
         TrimRight(bytes.substr(start, bytes.find_first_of("\r\n", start) - start)) == kHeaderV4;
}
#endif

// A byte order mark decides before anything else, so `code_page` has no effect on a file that has
// one. The `utf8` flag of the result tells ParseRegFile whether names and texts still have to be
// converted for the store.
DecodedFile Decode(std::string_view bytes, const std::optional<CodePage>& code_page) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2 != 0) throw RegParseError{1, "the UTF-16 file has an odd number of bytes"};
    // The mark itself is dropped; left in, it would stand before the header and the header would
    // not be recognised.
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
  // The bytes are passed on unchanged, and with `utf8` false ParseRegFile does not convert them
  // either.
  if (!from) return {std::string(bytes), false, std::nullopt};
  std::string text;
  text.reserve(bytes.size());
  int line = 1;
  // Converted line by line, each with its line end, so that an error can name the line it is in.
  // Looking for the byte '\n' before converting relies on CodePage::Named refusing code pages that
  // do not spell ASCII as ASCII.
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

#ifdef _WIN32
// Joins the bytes in pairs, low byte first; an odd last byte is dropped.
std::wstring ToWide(std::string_view utf16) {
  std::wstring wide(utf16.size() / 2, L'\0');
  for (std::size_t k = 0; k < wide.size(); ++k) {
    wide[k] = static_cast<wchar_t>(static_cast<unsigned char>(utf16[2 * k]) |
                                   static_cast<unsigned char>(utf16[2 * k + 1]) << 8);
  }
  return wide;
}
#endif

// The results are views into `text`, which must outlive them. Both "\n" and "\r\n" end a line:
// "a\r\nb\n" gives "a" and "b". Blank lines are kept, so an index plus one is the line number in
// the file.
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

// Counts the units without converting: one for each byte that is not a continuation byte, and one
// more for the lead of a four-byte sequence, which becomes a surrogate pair. C3 A9 counts 1 and F0
// 9F 98 80 counts 2. The text is expected to be valid UTF-8.
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;
  }
  return units;
}

std::string KeyName::Full() const {
  std::string full(RegistryRootName(root));
  if (!path.empty()) {
    full += '\\';
    full += path;
  }
  return full;
}

// Takes the long and the short root names, in any mix of upper and lower case. A root alone gives
// an empty path; the path keeps the spelling it came with.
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
  // One closing backslash is forgiven, so "HKCU\Software\" names the same key as "HKCU\Software".
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (!path.empty()) {
    for (std::size_t start = 0;;) {
      const std::size_t end = path.find('\\', start);
      // Two backslashes in a row make `end` equal to `start`; a backslash still left at the end
      // makes `start` reach the size. Either way a part of the path is empty.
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
  // The type's number is the position in the table, so the names must stay in the order of the
  // REG_ constants, from 0 to 11. A type read from hex(N) can be any 32-bit number, hence the
  // bounds check.
  const auto index = static_cast<std::uint32_t>(type);
  return index < std::size(kNames) ? kNames[index] : "REG_UNKNOWN";
}

// Accepts four types only, fewer than TypeName can name; the rest give nothing.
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
      // Shows the text up to its first zero byte, or all of it when there is none.
      return data.substr(0, data.find('\0'));
    case RegistryType::MultiString: {
      // The strings one after another, each followed by "\0", as `reg query` shows them.
      std::string shown;
      // The closing zeros are cut off first, so just the separators between strings are shown:
      // "a", "b" and their terminators appear as a\0b.
      std::string_view rest(data);
      while (!rest.empty() && rest.back() == '\0') rest.remove_suffix(1);
      for (char c : rest) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
      return shown;
    }
    case RegistryType::DWord:
    case RegistryType::QWord:
      // Data of the wrong size for its type is not read as a number; it falls through to the plain
      // hex dump at the end.
      if (data.size() == (value.type == RegistryType::DWord ? 4u : 8u)) {
        std::uint64_t number = 0;
        // The lowest byte comes first in the data, so the loop runs from the last byte down: 10 00
        // 00 00 gives 0x10.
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
  for (char c : data) shown += Hex(static_cast<unsigned char>(c), 2, true);
  return shown;
}

// Does not fail: a byte that is not part of valid UTF-8 becomes the unit of the same number, so a
// lone FF turns into U+00FF, and reading resumes at the next byte. Callers that must refuse such
// input have to check it beforehand, as Decode does with FirstNonUtf8.
std::string Utf8ToUtf16Le(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    std::uint32_t cp = b(i);
    std::size_t length = 1;
    if (cp >= 0xC2 && cp <= 0xF4) {
      const std::size_t need = cp >= 0xF0 ? 4 : cp >= 0xE0 ? 3 : 2;
      bool valid = i + need <= utf8.size();
      std::uint32_t decoded = cp & (0xFF >> (need + 1));
      for (std::size_t k = 1; valid && k < need; ++k) {
        valid = (b(i + k) & 0xC0) == 0x80;
        decoded = decoded << 6 | (b(i + k) & 0x3F);
      }
      const std::uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
      if (valid && decoded >= least && decoded <= 0x10FFFF &&
          !(decoded >= 0xD800 && decoded <= 0xDFFF)) {
        cp = decoded;
        length = need;
      }
    }
    if (cp >= 0x10000) {
      // Example for U+1F600: less 0x10000 it is 0xF600, whose upper bits give 0xD83D and whose low
      // ten bits give 0xDE00.
      AppendUtf16(out, 0xD800 + ((cp - 0x10000) >> 10));
      AppendUtf16(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      AppendUtf16(out, cp);
    }
    i += length;
  }
  return out;
}

std::string Utf16LeToUtf8(std::string_view utf16) {
  std::string out;
  // An odd last byte is left out; callers for which that is an error test the size themselves.
  const std::size_t units = utf16.size() / 2;
  const auto unit = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(utf16[2 * k])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(utf16[2 * k + 1])) << 8;
  };
  for (std::size_t k = 0; k < units; ++k) {
    std::uint32_t cp = unit(k);
    if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      // The reverse of the split in Utf8ToUtf16Le: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The extra step of `k` passes over the second half, which has been used.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // an unpaired half of a pair stands for nothing
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string LocalToUtf16Le(std::string_view text) {
#ifdef _WIN32
  // Windows reports a length of zero as an error, so empty text is answered before the call. The
  // first call below measures, the second fills the buffer.
  if (text.empty()) return {};
  const int units =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
  std::string out;
  for (wchar_t unit : wide) AppendUtf16(out, static_cast<std::uint32_t>(unit));
  return out;
#else
  return Utf8ToUtf16Le(text);
#endif
}

std::optional<std::string> Utf16LeToLocal(std::string_view utf16) {
#ifdef _WIN32
  const std::wstring wide = ToWide(utf16);
  if (wide.empty()) return std::string();
  // A UTF-8 code page holds every character; the others are asked whether they had to stand in
  // a default character, and never to fit a character to a look-alike.
  const bool utf8 = GetACP() == CP_UTF8;
  // For a UTF-8 code page Windows requires the flags to be 0 and this pointer to be null, so both
  // depend on `utf8`.
  BOOL defaulted = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(),
                                       static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                       utf8 ? nullptr : &defaulted);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(),
                      static_cast<int>(wide.size()), text.data(), size, nullptr,
                      utf8 ? nullptr : &defaulted);
  // Nothing is returned when a character had to be replaced, so that the caller can report it
  // instead of storing a changed text.
  if (size == 0 || defaulted) return std::nullopt;
  return text;
#else
  return Utf16LeToUtf8(utf16);
#endif
}

#ifdef _WIN32
struct CodePage::Converter {
  UINT number;
};
#else
// Owns the iconv descriptor. Copying is ruled out because two owners would close it twice; the
// code page holds it through a shared pointer instead. The descriptor carries conversion state, so
// one converter must not be used by two threads at once.
struct CodePage::Converter {
  explicit Converter(iconv_t opened) : descriptor(opened) {}
  ~Converter() { iconv_close(descriptor); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t descriptor;
};
#endif

// An empty name means Windows-1252. Returns nothing for a name the system does not know and for a
// code page that fails the ASCII test at the end.
std::optional<CodePage> CodePage::Named(std::string_view name) {
  CodePage page;
  page.name_ = name.empty() ? "Windows-1252" : std::string(name);
#ifdef _WIN32
  UINT cp = 1252;
  if (!name.empty()) {
    std::string digits(name);
    // Reduces the usual spellings to the number: "windows-1250" becomes "1250", "cp850" becomes
    // "850", and the two spellings of UTF-8 become "65001".
    if (StartsWithIgnoringCase(digits, "windows-")) digits.erase(0, 8);
    if (StartsWithIgnoringCase(digits, "cp")) digits.erase(0, 2);
    if (SameTextAscii(digits, "utf-8") || SameTextAscii(digits, "utf8")) digits = "65001";
    // The limit of five digits, together with the test for digits, means that std::stoul cannot
    // throw below.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    cp = static_cast<UINT>(std::stoul(digits));
    if (!IsValidCodePage(cp)) return std::nullopt;
  }
  page.converter_ = std::make_shared<Converter>(Converter{cp});
#else
  // A bare number gets the prefix that iconv expects, so "850" is opened as "CP850"; other names
  // are handed to iconv as they are.
  const bool number = !name.empty() && name.size() <= 5 &&
                      name.find_first_not_of("0123456789") == std::string_view::npos;
  const std::string iconv_name = name.empty() ? "WINDOWS-1252"
                                 : number ? "CP" + std::string(name)
                                          : std::string(name);
  const iconv_t descriptor = iconv_open("UTF-8", iconv_name.c_str());
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  page.converter_ = std::make_shared<Converter>(descriptor);
#endif
  // The lines, the brackets, quotes and escapes of a .reg file are ASCII: a code page that
  // spells them otherwise (UTF-16, EBCDIC) cannot be the code page of a .reg file.
  std::string ascii = "\t\r\n";
  for (char c = ' '; c < 0x7F; ++c) ascii += c;
  // A failed conversion is an empty optional, which also compares unequal, so a code page that
  // cannot read these characters at all is refused by the same test.
  if (page.ToUtf8(ascii) != ascii) return std::nullopt;
  return page;
}

std::optional<std::string> CodePage::ToUtf8(std::string_view bytes) const {
  if (bytes.empty()) return std::string();
#ifdef _WIN32
  // MB_ERR_INVALID_CHARS makes the call fail on bytes that name no character, where it would
  // otherwise put in a replacement unnoticed.
  const int units = MultiByteToWideChar(converter_->number, MB_ERR_INVALID_CHARS, bytes.data(),
                                        static_cast<int>(bytes.size()), nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(converter_->number, MB_ERR_INVALID_CHARS, bytes.data(),
                      static_cast<int>(bytes.size()), wide.data(), units);
  std::string utf16;
  for (wchar_t unit : wide) AppendUtf16(utf16, static_cast<std::uint32_t>(unit));
  return Utf16LeToUtf8(utf16);
#else
  const iconv_t descriptor = converter_->descriptor;
  // Returns the descriptor to its initial state, because an earlier conversion may have stopped at
  // an error halfway.
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  // A first guess at the size. When iconv reports E2BIG, the buffer is doubled and the conversion
  // goes on where it stopped, as `in` and `in_left` have moved along with it.
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t used = 0;
  // Once the input is taken, a last call with no input ends any shift state.
  bool flushing = false;
  while (true) {
    // Worked out anew in each round, since resizing may have moved the buffer.
    char* at = out.data() + used;
    std::size_t room = out.size() - used;
    const std::size_t result = flushing ? iconv(descriptor, nullptr, nullptr, &at, &room)
                                        : iconv(descriptor, &in, &in_left, &at, &room);
    // Updated before the result is looked at: iconv may have written part of the output even when
    // it reports a full buffer.
    used = out.size() - room;
    if (result != static_cast<std::size_t>(-1)) {
      if (flushing) break;
      flushing = true;
      continue;
    }
    // This also catches a sequence cut off at the end of the input.
    if (errno != E2BIG) return std::nullopt;  // a byte sequence that names no character
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return out;
#endif
}

std::optional<std::string> Utf8ToLocal(std::string_view utf8) {
#ifdef _WIN32
  return Utf16LeToLocal(Utf8ToUtf16Le(utf8));
#else
  return std::string(utf8);
#endif
}

// Each change carries the line it came from. SetValue and DeleteValue changes leave their key
// empty and belong to the last OpenKey before them, so the order of the result matters and must be
// kept when the changes are applied.
std::vector<RegChange> ParseRegFile(std::string_view bytes,
                                    const std::optional<CodePage>& code_page) {
  const DecodedFile file = Decode(bytes, code_page);
  const std::string& text = file.text;
  const std::vector<std::string_view> lines = SplitLines(text);
  // Names and quoted texts as the store keeps them.
  const auto local = [&](std::string value, int line) {
    // Text that Decode left alone is already in the store's encoding, and converting it again
    // would damage it.
    if (!file.utf8) return value;
    std::optional<std::string> converted = Utf8ToLocal(value);
    if (!converted) throw Unrepresentable(line);
    return std::move(*converted);
  };

  std::size_t index = 0;
  while (index < lines.size() && TrimRight(lines[index]).empty()) ++index;
  if (index == lines.size()) throw RegParseError{1, "the file is empty"};
  // Trailing blanks are forgiven, but the header must otherwise match exactly, upper and lower
  // case included.
  const std::string_view header = TrimRight(lines[index]);
  bool unicode = false;
  if (header == kHeaderV5) {
    // Says how text data in hex is spelled, which depends on the header and not on the encoding of
    // the file: a version 5 file saved as UTF-8 still holds UTF-16 bytes there.
    unicode = true;
  } else if (header != kHeaderV4) {
    throw RegParseError{static_cast<int>(index) + 1,
                        "not a registry file: the first line must be \"" + std::string(kHeaderV5) +
                            "\" or \"" + std::string(kHeaderV4) + "\""};
  }
  ++index;

  std::vector<RegChange> changes;
  // Tracks what a value line would belong to. Values are accepted only under a key that is opened,
  // not before the first key line and not after a deletion.
  enum class Section { None, Key, Deleted } section = Section::None;
  for (; index < lines.size(); ++index) {
    const int line_no = static_cast<int>(index) + 1;
    std::string_view line = TrimRight(TrimLeft(lines[index]));
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      // Searched from the end because a key name may itself contain ']': "[HKCU\a]b]" names the
      // key "a]b".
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
      // Without this test "[-HKEY_CURRENT_USER]" would come out as a request to delete a whole
      // root.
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
    // "@" stands for the key's default value, which has an empty name here; FormatRegKey writes an
    // empty name back as "@".
    if (line.front() == '@') {
      rest = line.substr(1);
    } else {
      std::string name = ParseQuoted(line, rest, line_no);
      if (name.find('\0') != std::string::npos) {
        throw RegParseError{line_no, "a value name cannot hold a zero character (\\0)"};
      }
      // Measured before the conversion for the store, after which the count of UTF-16 units could
      // no longer be taken from the bytes.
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

    // A bare minus deletes the value; a quoted "-" is ordinary text and is handled below.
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
      // Stored with the lowest byte first: dword:12345678 becomes 78 56 34 12. Fewer digits are
      // filled up with zeros, so the data is four bytes long in any case.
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
        // The number is taken as it is, even when TypeName has no name for it, so values of
        // unusual types can be imported too.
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
        // Moves the outer loop's index along, so the continuation lines are not parsed again as
        // lines of their own. `line_no` stays at the first line, which is the one that errors in
        // the list report.
        if (++index >= lines.size()) {
          throw RegParseError{line_no, "the file ends inside a continued hex value"};
        }
        list += TrimRight(TrimLeft(lines[index]));
      }
      std::string_view items = TrimRight(list);
      // One comma at the end is forgiven, whereas an empty item between two commas is an error.
      // "hex:" with nothing after it gives empty data.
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
      // Text types are brought into the store's encoding: from UTF-16 in a version 5 file, from
      // the code page in a REGEDIT4 file that Decode converted. Without a code page the bytes are
      // kept as they stand, as are the bytes of the other types.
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

std::string RegFileStart() {
  // The byte order mark is put in front as raw bytes, outside the conversion. It belongs once at
  // the start of the file, before the first FormatRegKey().
  return "\xFF\xFE" + LocalToUtf16Le(std::string(kHeaderV5) + "\r\n\r\n");
}

// The block is put together in the store's encoding and converted to UTF-16 as a whole at the end,
// so the key name, value names and quoted texts must all be in that encoding. Hex digits are ASCII
// and come through unchanged.
std::string FormatRegKey(const ExportedKey& key) {
  std::string out = "[" + key.full_name + "]\r\n";
  // In the store's order, so that an import gives back the same listing.
  for (const RegistryValue& entry : key.values) {
    const RegistryValue* value = &entry;
    const std::string name = value->name.empty() ? "@" : QuoteForFile(value->name);
    if (value->type == RegistryType::String && FitsQuoted(value->data)) {
      // Texts that cannot be quoted take the last branch and go out as hex(1).
      out += name + "=" + QuoteForFile(value->data) + "\r\n";
    } else if (value->type == RegistryType::DWord && value->data.size() == 4) {
      // Reads the four bytes from the highest down, the reverse of what ParseRegFile stores. A
      // DWORD of any other size has no dword: form and is written as hex(4), which keeps its
      // bytes.
      std::uint32_t number = 0;
      for (int i = 3; i >= 0; --i) {
        number = number << 8 | static_cast<unsigned char>(value->data[static_cast<std::size_t>(i)]);
      }
      out += name + "=dword:" + Hex(number, 8, false) + "\r\n";
    } else {
      const auto type = static_cast<std::uint32_t>(value->type);
      const std::string prefix =
          name +
          (value->type == RegistryType::Binary ? "=hex:" : "=hex(" + Hex(type, 1, false) + "):");
      AppendHexValue(out, prefix,
                     IsTextType(value->type) ? LocalToUtf16Le(value->data) : value->data);
    }
  }
  out += "\r\n";
  return LocalToUtf16Le(out);
}

std::string FormatRegFile(const std::vector<ExportedKey>& keys) {
  std::string out = RegFileStart();
  // With no keys the result is still a valid file that holds just the header.
  for (const ExportedKey& key : keys) out += FormatRegKey(key);
  return out;
}

}  // namespace wortwise::reg
