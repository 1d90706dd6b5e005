// The .reg writer: each kind of value as the line the registry editor reads back exactly, and a
// whole export read back by the reader as the same values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/StoreEncoding.h"
#include "tools/wortwise-reg/text/RegFile.h"

namespace wortwise::reg {
namespace {

using namespace std::string_literals;
using testing::InStoreEncoding;
using testing::StoreEncodingHolds;

// ASCII text from its UTF-16 LE bytes; a unit above ASCII fails the test.
std::string Narrow(const std::string& utf16) {
  EXPECT_EQ(utf16.size() % 2, 0u);
  std::string text;
  for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
    EXPECT_EQ(utf16[i + 1], '\0') << "at byte " << i;
    EXPECT_LT(static_cast<unsigned char>(utf16[i]), 0x80u) << "at byte " << i;
    text += utf16[i];
  }
  return text;
}

struct ValueCase {
  const char* what;
  RegistryValue value;
  std::string line;  // without its CR LF
};

TEST(RegFileWriter, EachValueIsOneLineTheRegistryEditorReads) {
  using T = RegistryType;
  const ValueCase cases[] = {
      {"text", {"OG", T::String, "1.050"}, "\"OG\"=\"1.050\""},
      {"an empty text", {"Empty", T::String, ""}, "\"Empty\"=\"\""},
      {"the unnamed value", {"", T::String, "unnamed"}, "@=\"unnamed\""},
      {"quotes and backslashes",
       {"Say \"when\"", T::String, R"(C:\brew\"x")"},
       R"("Say \"when\""="C:\\brew\\\"x\"")"},
      // Line ends in a name are escaped; in data they go out as hex(1), which every tool reads.
      {"line ends in a name",
       {"Name on\r\ntwo lines", T::String, "x"},
       R"("Name on\r\ntwo lines"="x")"},
      {"line ends in a text",
       {"Two lines", T::String, "a\r\nb"},
       "\"Two lines\"=hex(1):61,00,0d,00,0a,00,62,00"},
      {"a zero in a text", {"Zero", T::String, "a\0"s}, "\"Zero\"=hex(1):61,00,00,00"},
      {"a tab stays in quotes", {"Tab", T::String, "a\tb"}, "\"Tab\"=\"a\tb\""},
      {"dword", {"Count", T::DWord, "\x2a\0\0\x80"s}, "\"Count\"=dword:8000002a"},
      {"a dword of two bytes", {"Short", T::DWord, "\x01\x02"}, "\"Short\"=hex(4):01,02"},
      {"expandable text",
       {"Path", T::ExpandString, "%H%\0"s},
       "\"Path\"=hex(2):25,00,48,00,25,00,00,00"},
      {"texts", {"List", T::MultiString, "a\0\0"s}, "\"List\"=hex(7):61,00,00,00,00,00"},
      {"qword",
       {"Big", T::QWord, "\x01\x02\x03\x04\x05\x06\x07\x08"},
       "\"Big\"=hex(b):01,02,03,04,05,06,07,08"},
      {"binary", {"Raw", T::Binary, "\xde\xad\0\xef"s}, "\"Raw\"=hex:de,ad,00,ef"},
      {"no bytes", {"Nothing", T::Binary, ""}, "\"Nothing\"=hex:"},
      {"no type", {"Typeless", T::None, "\x7f"}, "\"Typeless\"=hex(0):7f"},
      {"a type the registry does not name",
       {"Odd", static_cast<T>(0x12345u), "\x01"},
       "\"Odd\"=hex(12345):01"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Narrow(FormatRegKey({"HKEY_CURRENT_USER\\Software\\T", {c.value}})),
              "[HKEY_CURRENT_USER\\Software\\T]\r\n" + c.line + "\r\n\r\n");
  }
}

TEST(RegFileWriter, LongHexValuesAreContinuedWithin80Columns) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i);
  const std::string text =
      Narrow(FormatRegKey({"HKEY_CURRENT_USER\\T", {{"Long", RegistryType::Binary, bytes}}}));
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // The key, the value's lines, the blank line after the key.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1].rfind("\"Long\"=hex:00,01,02,", 0), 0u);
  std::string joined;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_LE(lines[i].size(), 80u);
    const bool last = i + 2 == lines.size();
    EXPECT_EQ(lines[i].back() == '\\', !last);
    if (i > 1) {
      EXPECT_EQ(lines[i].rfind("  ", 0), 0u);
    }
    joined += lines[i].substr(i > 1 ? 2 : 0, lines[i].size() - (i > 1 ? 2 : 0) - (last ? 0 : 1));
  }
  EXPECT_EQ(lines.back(), "");
  std::string expected = "\"Long\"=hex:";
  for (int i = 0; i < 300; ++i) {
    static constexpr char kDigits[] = "0123456789abcdef";
    expected += kDigits[(i & 0xFF) >> 4];
    expected += kDigits[i & 0xF];
    if (i + 1 < 300) expected += ',';
  }
  EXPECT_EQ(joined, expected);
}

TEST(RegFileWriter, AFileIsUtf16WithItsByteOrderMarkAndReadsBackAsItsValues) {
  EXPECT_EQ(RegFileStart().substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Narrow(RegFileStart().substr(2)), "Windows Registry Editor Version 5.00\r\n\r\n");

  std::vector<RegistryValue> values = {
      {"OG", RegistryType::String, "1.050"},
      {"", RegistryType::String, "unnamed"},
      {"Say \"when\"", RegistryType::String, R"(C:\brew\"x")"},
      {"Two lines", RegistryType::String, "a\r\nb"},
      {"Name on\r\ntwo lines", RegistryType::String, "x"},
      {std::string(16383, 'n'), RegistryType::String, "the longest name"},
      {"Zero inside", RegistryType::String, "ab\0c\0"s},
      {"Count", RegistryType::DWord, "\x2a\0\0\x80"s},
      {"Short dword", RegistryType::DWord, "\x01\x02"},
      {"List", RegistryType::MultiString, "one\0two\0\0"s},
      {"Big", RegistryType::QWord, "\x01\x02\x03\x04\x05\x06\x07\x08"},
      {"Nothing", RegistryType::Binary, ""},
      {"Typeless", RegistryType::None, "\x7f"},
  };
  if (StoreEncodingHolds("Stammw\xC3\xBCrze 12 \xC2\xB0P M\xC3\xBCnze")) {
    values.push_back({InStoreEncoding("Stammw\xC3\xBCrze"), RegistryType::String,
                      InStoreEncoding("12 \xC2\xB0P")});
    values.push_back(
        {"Path", RegistryType::ExpandString, InStoreEncoding("%HOME%\\M\xC3\xBCnze") + "\0"s});
  }
  const std::vector<ExportedKey> keys = {
      {"HKEY_CURRENT_USER\\Software\\Quorvik", {}},
      {"HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort", values},
      {"HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort\\Empty key", {}},
  };
  const std::string file = FormatRegFile(keys);
  EXPECT_EQ(file,
            RegFileStart() + FormatRegKey(keys[0]) + FormatRegKey(keys[1]) + FormatRegKey(keys[2]));

  std::vector<ExportedKey> read;
  for (const RegChange& change : ParseRegFile(file)) {
    if (change.kind == RegChange::Kind::OpenKey) {
      read.push_back({change.key.Full(), {}});
    } else {
      ASSERT_EQ(change.kind, RegChange::Kind::SetValue);
      ASSERT_FALSE(read.empty());
      read.back().values.push_back(change.value);
    }
  }
  ASSERT_EQ(read.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(read[i].full_name, keys[i].full_name);
    EXPECT_EQ(read[i].values, keys[i].values);
  }
}

}  // namespace
}  // namespace wortwise::reg
