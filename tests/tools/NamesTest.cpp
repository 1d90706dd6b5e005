// Key names as users type them, the REG_* type names, and the data as `query` shows them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/wortwise-reg/text/Names.h"

namespace wortwise::reg {
namespace {

using namespace std::string_literals;

// One row gives a text and the full name it must parse to. The expected name is an optional, so a
// refused text and a wrongly parsed one fail in the same comparison.
struct KeyCase {
  const char* text;
  std::optional<std::string> full;  // nothing for a text that names no key
};

// The root is matched in any case and written out in full, while the path keeps the case and
// blanks it was typed with. One trailing backslash is dropped before empty parts are looked for:
// "HKCU\a\" would pass, but "HKCU\a\\" still has an empty last part and is refused.
TEST(KeyNames, ARootThenPartsSeparatedBySingleBackslashes) {
  const KeyCase cases[] = {
      {"HKCU", "HKEY_CURRENT_USER"},
      {"HKEY_CURRENT_USER\\Software\\Quorvik", "HKEY_CURRENT_USER\\Software\\Quorvik"},
      {"hkey_local_machine\\Software", "HKEY_LOCAL_MACHINE\\Software"},
      {"HKLM\\Software", "HKEY_LOCAL_MACHINE\\Software"},
      {"hkcr\\.reg\\", "HKEY_CLASSES_ROOT\\.reg"},
      {"HKU\\S-1-5", "HKEY_USERS\\S-1-5"},
      {"HKCC\\System", "HKEY_CURRENT_CONFIG\\System"},
      {"HKEY_PERFORMANCE_DATA", "HKEY_PERFORMANCE_DATA"},
      {"HKEY_DYN_DATA\\x", "HKEY_DYN_DATA\\x"},
      {"HKCU\\", "HKEY_CURRENT_USER"},
      {"HKCU\\\\", "HKEY_CURRENT_USER"},  // the trailing "\" goes, then the root's
      {"HKCU\\a b\\ c", "HKEY_CURRENT_USER\\a b\\ c"},
      {"HKCU\\a\\\\b", std::nullopt},
      {"HKCU\\\\a", std::nullopt},
      {"HKCU\\a\\\\", std::nullopt},
      {"HKXX\\Software", std::nullopt},
      {"HKCU/Software", std::nullopt},
      {"\\Software", std::nullopt},
      {"", std::nullopt},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<KeyName> key = ParseKeyName(c.text);
    // Full() is called on a parsed key and not on a refusal, which stays nothing and matches the
    // rows that expect nothing.
    EXPECT_EQ(key ? std::optional<std::string>(key->Full()) : std::nullopt, c.full);
  }
  // Full() joins root and path, so the table cannot show where the split falls. Here the parts are
  // checked apart: the path has neither the separator after the root nor the trailing backslash.
  const std::optional<KeyName> key = ParseKeyName("hklm\\Software\\A\\");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->root, RegistryRoot::LocalMachine);
  EXPECT_EQ(key->path, "Software\\A");
  EXPECT_EQ(ParseKeyName("HKCU")->path, "");
}

TEST(TypeNames, EveryNumberedTypeHasItsNameAndAddTakesFour) {
  // The index is the type number, from REG_NONE at 0 to REG_QWORD at 11, so the order of the names
  // is part of the test.
  const char* const names[] = {"REG_NONE",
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
                               "REG_QWORD"};
  for (std::uint32_t type = 0; type < std::size(names); ++type) {
    EXPECT_EQ(TypeName(static_cast<RegistryType>(type)), names[type]);
  }
  // 12 is the first number past the table and 0xffffffff the largest of 32 bits; both get the
  // fallback name.
  EXPECT_EQ(TypeName(static_cast<RegistryType>(12)), "REG_UNKNOWN");
  EXPECT_EQ(TypeName(static_cast<RegistryType>(0xffffffffu)), "REG_UNKNOWN");

  EXPECT_EQ(ParseTypeName("REG_SZ"), RegistryType::String);
  EXPECT_EQ(ParseTypeName("reg_expand_sz"), RegistryType::ExpandString);
  EXPECT_EQ(ParseTypeName("Reg_Binary"), RegistryType::Binary);
  EXPECT_EQ(ParseTypeName("REG_DWORD"), RegistryType::DWord);
  // REG_MULTI_SZ, REG_QWORD and REG_NONE have names in the table above but are refused here: the
  // two directions do not cover the same types.
  for (const char* refused : {"REG_MULTI_SZ", "REG_QWORD", "REG_NONE", "SZ", "REG_WORD", ""}) {
    EXPECT_EQ(ParseTypeName(refused), std::nullopt) << refused;
  }
}

struct DisplayCase {
  const char* what;
  RegistryValue value;
  const char* shown;
};

// Text ends at its first zero. In a list of texts the zeros at the end go and one between texts is
// shown as the two characters \0. A number is read little-endian and printed without leading
// zeros, so 2a 00 00 00 gives 0x2a; with the wrong number of bytes it falls back to plain bytes in
// capitals.
TEST(DisplayData, EachTypeAsQueryShowsIt) {
  using T = RegistryType;
  // The s suffix matters where data holds a zero byte: a plain literal turned into a std::string
  // stops at the first zero, so the four bytes of 0x2a would shrink to one.
  const DisplayCase cases[] = {
      {"text", {"", T::String, "1.050"}, "1.050"},
      {"text up to its zero", {"", T::String, "ab\0cd"s}, "ab"},
      {"expandable text", {"", T::ExpandString, "%HOME%\\brew\0"s}, "%HOME%\\brew"},
      {"texts", {"", T::MultiString, "one\0two\0\0"s}, "one\\0two"},
      {"texts without their zeros", {"", T::MultiString, "one"}, "one"},
      {"dword", {"", T::DWord, "\x2a\0\0\0"s}, "0x2a"},
      {"the largest dword", {"", T::DWord, "\xff\xff\xff\xff"}, "0xffffffff"},
      {"a dword of three bytes", {"", T::DWord, "\x01\x02\x03"}, "010203"},
      {"qword", {"", T::QWord, "\x01\x02\x03\x04\x05\x06\x07\x08"}, "0x807060504030201"},
      {"a qword of four bytes", {"", T::QWord, "\x2a\0\0\0"s}, "2A000000"},
      {"binary", {"", T::Binary, "\x00\xff\x1a"s}, "00FF1A"},
      {"no bytes", {"", T::Binary, ""}, ""},
      {"no type", {"", T::None, "\x7f"}, "7F"},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DisplayData(c.value), c.shown);
  }
}

// Empty data and no data differ: a row with ""s expects a successful parse that gives no bytes.
struct DataCase {
  RegistryType type;
  const char* text;
  std::optional<std::string> data;  // nothing for a text that is no data of the type
};

// A decimal DWORD may have ten digits, as 4294967295 has, so 0000000042 passes and the same number
// with eleven digits does not. Binary needs whole pairs of digits with no prefix or blanks. Text
// is taken as it stands, with no closing zero added.
TEST(ParseData, AddTakesNumbersHexadecimalBytesAndText) {
  using T = RegistryType;
  const DataCase cases[] = {
      {T::DWord, "0", "\0\0\0\0"s},
      {T::DWord, "42", "\x2a\0\0\0"s},
      {T::DWord, "0000000042", "\x2a\0\0\0"s},
      {T::DWord, "4294967295", "\xff\xff\xff\xff"},
      {T::DWord, "0x2a", "\x2a\0\0\0"s},
      {T::DWord, "0XaB", "\xab\0\0\0"s},
      {T::DWord, "0xffffffff", "\xff\xff\xff\xff"},
      {T::DWord, "0x00000001", "\x01\0\0\0"s},
      {T::DWord, "4294967296", std::nullopt},
      {T::DWord, "00000000042", std::nullopt},  // more digits than any DWORD has
      {T::DWord, "0x100000000", std::nullopt},
      {T::DWord, "0x", std::nullopt},
      {T::DWord, "0x1g", std::nullopt},
      {T::DWord, "2a", std::nullopt},
      {T::DWord, "-1", std::nullopt},
      {T::DWord, " 1", std::nullopt},
      {T::DWord, "", std::nullopt},
      {T::Binary, "0a1B2c", "\x0a\x1b\x2c"},
      {T::Binary, "00ff", "\0\xff"s},
      {T::Binary, "", ""s},
      {T::Binary, "abc", std::nullopt},
      {T::Binary, "0g", std::nullopt},
      {T::Binary, "0x0a", std::nullopt},
      {T::Binary, "0a 1b", std::nullopt},
      {T::String, "C:\\brew 0x2a", "C:\\brew 0x2a"},
      {T::ExpandString, "%HOME%", "%HOME%"},
      {T::String, "", ""s},
  };
  for (const DataCase& c : cases) {
    // The type is part of the trace because the empty text occurs under several types with
    // different results.
    SCOPED_TRACE(std::string(TypeName(c.type)) + " " + c.text);
    EXPECT_EQ(ParseData(c.type, c.text), c.data);
  }
}

}  // namespace
}  // namespace wortwise::reg
