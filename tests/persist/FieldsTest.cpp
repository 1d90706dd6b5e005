/*
 * Checks how an item line is cut into fields: which bytes count as blanks at the ends, which text
 * stands at a zero-based index, and that one walk along the line gives the same fields as a
 * separate extraction for each index.
 */
#include <gtest/gtest.h>

#include <string>

#include "persist/Fields.h"

namespace wortwise {
namespace {

using namespace std::string_literals;

TEST(TrimBlanks, RemovesCodesZeroTo32AtBothEndsOnly) {
  // The s suffix keeps the whole literal, zero byte included; as a plain C string it would end
  // before its first character.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\0 a b \x01\x1f"s, "a b"},
      {"\x7f x \x7f", "\x7f x \x7f"},  // 127 is no blank
      {"\xa0x\xff", "\xa0x\xff"},
      {"x", "x"},
  };
  for (const auto& [text, trimmed] : cases) {
    EXPECT_EQ(TrimBlanks(text), trimmed) << testing::PrintToString(text);
  }
}

TEST(ExtractField, GivesTheTrimmedTextBetweenTheNthAndNextSeparator) {
  struct Case {
    const char* text;
    int index;
    char separator;
    const char* field;
  };
  const Case cases[] = {
      {"a;b;c", 0, ';', "a"},
      {"a;b;c", 1, ';', "b"},
      {"a;b;c", 2, ';', "c"},
      {"a;b;c", 3, ';', ""},
      {"a;b;c", -1, ';', ""},
      {"a;;c", 1, ';', ""},
      {" a ; x y ;", 1, ';', "x y"},
      {";", 0, ';', ""},
      {";", 1, ';', ""},
      {";", 2, ';', ""},
      {"", 0, ';', ""},
      {"a|b;c", 1, '|', "b;c"},
      {"EditHopBoilTime1;Text;90;Software\\Quorvik\\Wortwise\\Hop Addition 1;Boil Time ;1;0", 4,
       ';', "Boil Time"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractField(c.text, c.index, c.separator), c.field) << c.text << " " << c.index;
  }
}

TEST(FieldReader, GivesExtractFieldsFieldsInOneWalk) {
  const char* texts[] = {"a;b;c", "a;;c", " a ; x y ;", ";", ";;", "", "  ", "a", "\x01a\x01;b"};
  for (const char* text : texts) {
    FieldReader reader(text, ';');
    // No text here has more than three fields, so the later reads also check that an exhausted
    // reader goes on giving empty text.
    for (int index = 0; index < 6; ++index) {
      EXPECT_EQ(reader.Next(), ExtractField(text, index, ';')) << text << " " << index;
    }
  }
}

}  // namespace
}  // namespace wortwise
