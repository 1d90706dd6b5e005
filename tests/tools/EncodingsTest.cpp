// The encodings wortwise-reg's texts pass through: UTF-8 and UTF-16LE both ways, byte order
// marks, the store's encoding and code pages.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/StoreEncoding.h"
#include "tools/wortwise-reg/text/Encodings.h"

namespace wortwise::reg {
namespace {

using namespace std::string_literals;
using testing::InStoreEncoding;
using testing::StoreEncodingHolds;

// ASCII text as UTF-16 LE.
std::string Wide(const std::string& ascii) { return testing::Latin1ToUtf16Le(ascii); }

struct UtfCase {
  const char* what;
  std::string utf8;
  std::string utf16;
  std::size_t units;
};

TEST(Encodings, Utf8AndUtf16LeBothWays) {
  const UtfCase cases[] = {
      {"nothing", "", "", 0},
      {"ASCII", "Ab", "A\0b\0"s, 2},
      {"two bytes", "\xC3\xA9", "\xE9\0"s, 1},
      {"three bytes", "\xE2\x82\xAC", "\xAC\x20", 1},
      {"four bytes, a pair of units", "\xF0\x9F\x98\x80", "\x3D\xD8\x00\xDE"s, 2},
      {"the last character", "\xF4\x8F\xBF\xBF", "\xFF\xDB\xFF\xDF", 2},
  };
  for (const UtfCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf8ToUtf16Le(c.utf8), c.utf16);
    EXPECT_EQ(Utf16LeToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf16Length(c.utf8), c.units);
    EXPECT_EQ(FirstNonUtf8(c.utf8), std::string::npos);
  }
}

struct NotUtf8Case {
  const char* what;
  std::string bytes;
  std::size_t first_bad;
  std::string utf16;  // each byte that is not UTF-8 taken as Latin-1
};

TEST(Encodings, BytesThatAreNotUtf8AreLatin1) {
  const NotUtf8Case cases[] = {
      {"a byte of no sequence", "ab\xFF", 2, "a\0b\0\xFF\0"s},
      {"an overlong zero", "a\xC0\x80", 1, "a\0\xC0\0\x80\0"s},
      {"a cut sequence", "\xE2\x82", 0, "\xE2\0\x82\0"s},
      {"a lead without its follower", "\xC3z", 0, "\xC3\0z\0"s},
      {"a half of a pair", "x\xED\xA0\x80", 1, "x\0\xED\0\xA0\0\x80\0"s},
      {"beyond the last character", "\xF4\x90\x80\x80", 0, "\xF4\0\x90\0\x80\0\x80\0"s},
      {"after good ones", "\xC3\xA9\xA9", 2, "\xE9\0\xA9\0"s},
  };
  for (const NotUtf8Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FirstNonUtf8(c.bytes), c.first_bad);
    EXPECT_EQ(Utf8ToUtf16Le(c.bytes), c.utf16);
  }
  // From UTF-16: a half of a pair alone stands for nothing, a last odd byte is no unit.
  EXPECT_EQ(Utf16LeToUtf8("\x00\xD8"s), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16LeToUtf8("\x00\xDCx\0"s), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16LeToUtf8("A\0B"s), "A");
}

TEST(Encodings, TheStoresEncodingTakesWhatItHolds) {
  const std::string text = "Stammw\xC3\xBCrze 12 \xC2\xB0P";
  EXPECT_EQ(LocalToUtf16Le("1.050"), Wide("1.050"));
  EXPECT_EQ(Utf16LeToLocal(Wide("1.050")), "1.050");
  EXPECT_EQ(Utf16LeToLocal(""), "");
  EXPECT_EQ(Utf8ToLocal("1.050"), "1.050");
  if (StoreEncodingHolds(text)) {
    EXPECT_EQ(LocalToUtf16Le(InStoreEncoding(text)), Utf8ToUtf16Le(text));
    EXPECT_EQ(Utf16LeToLocal(Utf8ToUtf16Le(text)), InStoreEncoding(text));
    EXPECT_EQ(Utf8ToLocal(text), InStoreEncoding(text));
  }
  // An omega: UTF-8 holds it, the Western ANSI code pages do not.
  const std::optional<std::string> omega = Utf16LeToLocal("\xA9\x03");
  if (StoreEncodingHolds("\xCE\xA9")) {
    EXPECT_EQ(omega, InStoreEncoding("\xCE\xA9"));
  } else {
    EXPECT_EQ(omega, std::nullopt);
    EXPECT_EQ(Utf8ToLocal("\xCE\xA9"), std::nullopt);
  }
}

TEST(Encodings, ByteOrderMarks) {
  EXPECT_EQ(FindByteOrderMark("\xFF\xFE"), ByteOrderMark::Utf16Le);
  EXPECT_EQ(FindByteOrderMark("\xFF\xFEW\0"s), ByteOrderMark::Utf16Le);
  EXPECT_EQ(FindByteOrderMark("\xFE\xFF\0W"s), ByteOrderMark::Utf16Be);
  EXPECT_EQ(FindByteOrderMark("\xEF\xBB\xBFREGEDIT4"), ByteOrderMark::Utf8);
  for (const char* none : {"", "\xFF", "\xEF\xBB", "REGEDIT4", "\xFE", "\xBB\xBF"}) {
    EXPECT_EQ(FindByteOrderMark(none), ByteOrderMark::None) << none;
  }
  EXPECT_EQ(ByteOrderMarkSize(ByteOrderMark::Utf16Le), 2u);
  EXPECT_EQ(ByteOrderMarkSize(ByteOrderMark::Utf16Be), 2u);
  EXPECT_EQ(ByteOrderMarkSize(ByteOrderMark::Utf8), 3u);
  EXPECT_EQ(ByteOrderMarkSize(ByteOrderMark::None), 0u);
}

struct CodePageCase {
  const char* name;
  const char* shown;  // as messages name it
  std::string bytes;
  std::string utf8;
};

std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Encodings, CodePagesByNameOrNumber) {
  const CodePageCase cases[] = {
      {"", "Windows-1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"1252", "1252", "\xBD", "\xC2\xBD"},
      // Three bytes of UTF-8 for each byte: more than the conversion's room at first.
      {"1252", "1252", std::string(100, '\x80'), Repeated("\xE2\x82\xAC", 100)},
      {"1251", "1251", "\xCF\xE8\xE2\xEE", "\xD0\x9F\xD0\xB8\xD0\xB2\xD0\xBE"},
      {"UTF-8", "UTF-8", "\xC2\xB0", "\xC2\xB0"},
      // Numbers of code pages that iconv knows by other names than CPnnn.
      {"65001", "65001", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"28591", "28591", "caf\xE9", "caf\xC3\xA9"},
      {"28605", "28605", "\xA4", "\xE2\x82\xAC"},
      {"10000", "10000", "\x8E", "\xC3\xA9"},
      {"20866", "20866", "\xC1", "\xD0\xB0"},
#ifdef _WIN32
      {"windows-1252", "windows-1252", "\xE9", "\xC3\xA9"},
      {"CP1251", "CP1251", "\xCF", "\xD0\x9F"},
#else
      {"WINDOWS-1252", "WINDOWS-1252", "\xE9", "\xC3\xA9"},
      {"CP1251", "CP1251", "\xCF", "\xD0\x9F"},
      {"ISO-8859-15", "ISO-8859-15", "\xA4", "\xE2\x82\xAC"},
#endif
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CodePage> page = CodePage::Named(c.name);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Name(), c.shown);
    EXPECT_EQ(page->ToUtf8(c.bytes), c.utf8);
    EXPECT_EQ(page->ToUtf8(""), "");
  }
  EXPECT_EQ(CodePage::Named("UTF-8")->ToUtf8("\xFF"), std::nullopt);
  // No code page of that name; one that does not spell ASCII as ASCII is no .reg file's.
  for (const char* refused : {"NO-SUCH-PAGE", "123456", "UTF-16"}) {
    EXPECT_FALSE(CodePage::Named(refused)) << refused;
  }
#ifndef _WIN32
  // Windows-1252 leaves 0x81 unassigned; Windows itself takes it as U+0081.
  EXPECT_EQ(CodePage::Named("")->ToUtf8("a\x81"), std::nullopt);
#endif
}

#ifndef _WIN32
// The code page a file is read in when none is named is converted without iconv; byte for byte
// it reads as iconv's WINDOWS-1252 reads it, and unassigned bytes are refused the same way.
TEST(Encodings, TheDefaultCodePageReadsAsIconvDoes) {
  const std::optional<CodePage> ours = CodePage::Named("");
  const std::optional<CodePage> iconvs = CodePage::Named("WINDOWS-1252");
  ASSERT_TRUE(ours && iconvs);
  std::string every_byte;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(ours->ToUtf8(byte), iconvs->ToUtf8(byte)) << "byte " << b;
    if (iconvs->ToUtf8(byte)) every_byte += byte;
  }
  EXPECT_EQ(every_byte.size(), 256u - 5u);  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D
  EXPECT_EQ(ours->ToUtf8(every_byte), iconvs->ToUtf8(every_byte));
}
#endif

}  // namespace
}  // namespace wortwise::reg
