/*
 * Checks the string list through its public calls: text split into lines, lines joined into text,
 * copying, clearing and index errors. Lines takes a plain copy of a list, so that whole lists can
 * be compared at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/Strings.h"

namespace wortwise {
namespace {

std::vector<std::string> Lines(const TStrings& strings) {
  std::vector<std::string> lines;
  for (int i = 0; i < strings.Count(); ++i) lines.push_back(strings[i]);
  return lines;
}

TEST(StringList, SettingTheTextEndsALineAtEachLineBreakOfAnyKind) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A final break adds no empty line, so "a\r\n" is one line, and a NUL ends the text. The s
  // suffix keeps the NUL inside the string.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two line breaks
      {"a\n\r", {"a", ""}},
      {"a\0b"s, {"a"}},
      {"\0a"s, {}},
      {"  x  \t", {"  x  \t"}},
  };
  for (const Case& c : cases) {
    TStringList list;
    // A line left from before shows that SetText replaces the contents.
    list.Add("old");
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(StringList, TheTextIsEveryLineFollowedByCrLf) {
  TStringList list;
  EXPECT_EQ(list.Text(), "");
  list.Add("a");
  list.Add("");
  list.Add("b|c");
  EXPECT_EQ(list.Text(), "a\r\n\r\nb|c\r\n");
  TStringList copy;
  copy.SetText(list.Text());
  EXPECT_EQ(Lines(copy), Lines(list));
}

TEST(StringList, AssignCopiesTheLinesAndClearEmpties) {
  TStringList source;
  source.Add("x");
  source.Add("y");
  TStringList target;
  target.Add("z");
  target.Assign(source);
  EXPECT_EQ(Lines(target), (std::vector<std::string>{"x", "y"}));
  // Assigning a list to itself must not clear it before copying.
  target.Assign(target);
  EXPECT_EQ(Lines(target), (std::vector<std::string>{"x", "y"}));
  target.Clear();
  EXPECT_EQ(target.Count(), 0);
  EXPECT_EQ(Lines(source), (std::vector<std::string>{"x", "y"}));
}

TEST(StringList, AnIndexOutsideTheListRaises) {
  TStringList list;
  list.Add("a");
  EXPECT_EQ(list.Add("b"), 1);
  // Two lines make 0 and 1 valid, so these are the nearest indexes outside.
  for (int index : {-1, 2}) {
    try {
      (void)list[index];
      ADD_FAILURE() << index;
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

}  // namespace
}  // namespace wortwise
