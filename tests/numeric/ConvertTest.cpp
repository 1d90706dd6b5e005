/*
 * Pins down the conversions between text and numbers, both for 80-bit values and for 32-bit
 * integers. Most tests walk a table and name the current entry with SCOPED_TRACE. For reading, the
 * throwing form, the form that returns an optional and the function that builds the message must
 * agree on the same text. For writing, the tables fix the rounding to 15 digits and the switch
 * between plain and scientific form. The decimal separator is state shared by both directions, and
 * one test changes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "numeric/Convert.h"
#include "numeric/Real48.h"
#include "tests/support/TestSupport.h"

namespace wortwise {
namespace {

struct TextCase {
  const char* text;
  long double value;
};

TEST(TextToExtended, ReadsTheFormsUsersType) {
  // A lone point counts as a number with value 0, and an exponent mark without digits counts as
  // exponent 0, so "1e-" reads as 1. Blanks are accepted on both sides.
  const TextCase cases[] = {
      {" 12.5 ", 12.5L}, {"+3", 3},   {"0012", 12},    {".5", 0.5L},           {"5.", 5},
      {".", 0},          {"-.", 0},   {"1e3", 1000},   {"1E+3", 1000},         {"2.5E-3", 0.0025L},
      {"1e", 1},         {"1e-", 1},  {"-2.5", -2.5L}, {"1e0000000003", 1000}, {"11.5", 11.5L},
      {"   7", 7},       {"7   ", 7}, {".e5", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(static_cast<long double>(TextToExtended(c.text)), c.value);
    const std::optional<Extended> read = TryTextToExtended(c.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(static_cast<long double>(*read), c.value);
  }
}

TEST(TextToExtended, NegativeZeroKeepsItsSignButShowsZero) {
  const long double v = static_cast<long double>(TextToExtended("-0"));
  EXPECT_EQ(v, 0);
  // -0 == 0 holds, so the comparison above cannot see the sign; signbit can.
  EXPECT_TRUE(std::signbit(v));
  EXPECT_EQ(ExtendedToText(v), "0");
}

TEST(TextToExtended, HugeExponentsAreValidUntilTheyLeaveTheRange) {
  EXPECT_EQ(ExtendedToText(TextToExtended("1e500")), "1E500");
  EXPECT_EQ(ExtendedToText(TextToExtended("1e1000")), "1E1000");
  // 10^500 fits the 80-bit format, but the 6-byte real ends near 1.7 * 10^38, so the failure comes
  // from the narrowing and not from reading the text.
  EXPECT_EQ(ErrorOf([] { Real48{TextToExtended("1e500")}; }), "Floating point overflow");
}

TEST(TextToExtended, RejectsWithTheWholeText) {
  // The range ends near 1.19 * 10^4932, so "1e4933" fails just like malformed text and with the
  // same message. A tab is not a blank here, and "e5" fails where ".e5" passes, because it has
  // neither a digit nor a point.
  const char* cases[] = {"",    "abc",   "-",    "+",    "1,5",    "1 000",   "1.2.3",
                         "$10", "- 5",   "5 e3", "\t1",  "1e5000", "1e10000", "1e4933",
                         "e5",  "1e+-3", "1x",   " . 5", "--1"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { TextToExtended(text); }),
              "'" + std::string(text) + "' is not a valid floating point value");
    EXPECT_FALSE(TryTextToExtended(text).has_value());
    EXPECT_EQ(NotFloatMessage(text), ErrorOf([&] { TextToExtended(text); }));
  }
}

TEST(TextToExtended, LongDigitStringsHaveNoLimit) {
  // The digits amount to 1 and the scale to 10^-6001, far below the smallest denormal, so the
  // value is 0 and not an error.
  EXPECT_EQ(static_cast<long double>(TextToExtended("0." + std::string(6000, '0') + "1")), 0);
  EXPECT_EQ(static_cast<long double>(TextToExtended(std::string(3000, '0') + "42")), 42);
  // 5000 nines overflow while they are accumulated: a failure, although the
  // scale would bring the value back into range.
  EXPECT_THROW(TextToExtended(std::string(5000, '9') + "e-4999"), EConvertError);
  // The same with a scale so far below that it would give 0: the overflow of
  // the accumulation still fails the text.
  EXPECT_THROW(TextToExtended(std::string(4940, '9') + "." + std::string(5200, '0')),
               EConvertError);
  EXPECT_THROW(TextToExtended(std::string(4940, '9') + "e-5200"), EConvertError);
}

TEST(ConversionMessages, ReachingFourThousandNinetySevenCharactersIsRefused) {
  // The fixed part of the message, quotes included, takes 38 characters: 4058 + 38 = 4096 still
  // fits, and one more character is refused.
  const std::string fits_float(4058, 'x');
  const std::string too_long_float(4059, 'x');
  EXPECT_EQ(ErrorOf([&] { TextToExtended(fits_float); }).size(), 4096u);
  EXPECT_EQ(ErrorOf([&] { TextToExtended(too_long_float); }),
            "Format result longer than 4096 characters");
  // The function that only builds the message returns the replacement text for an overlong input,
  // the same text that the throwing form reports.
  EXPECT_EQ(NotFloatMessage(too_long_float), "Format result longer than 4096 characters");
  // The integer message has a fixed part of 31 characters, hence 4065 + 31 = 4096.
  const std::string fits_integer(4065, 'x');
  const std::string too_long_integer(4066, 'x');
  EXPECT_EQ(ErrorOf([&] { TextToInteger(fits_integer); }).size(), 4096u);
  EXPECT_EQ(ErrorOf([&] { TextToInteger(too_long_integer); }),
            "Format result longer than 4096 characters");
  EXPECT_EQ(NotIntegerMessage(too_long_integer), "Format result longer than 4096 characters");
}

TEST(TextToInteger, ReadsDecimalAndHexadecimal) {
  // Hexadecimal digits fill the 32 bits directly, so "$FFFFFFFF" is -1, while decimal text must
  // lie within the signed range. Leading zeros do not count towards a length limit: "$0000000012"
  // has ten digits and is 18.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"90", 90},
      {" 90", 90},
      {"+90", 90},
      {"0090", 90},
      {"$5A", 90},
      {"-5", -5},
      {"$ff", 255},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$0000000012", 18},
      {"$7FFFFFFF", 2147483647},
      {"-0", 0},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TextToInteger(text), value);
    EXPECT_EQ(TryTextToInteger(text), std::optional<std::int32_t>(value));
  }
}

TEST(TextToInteger, RejectsWithTheWholeText) {
  // The rules are stricter than for floating point: a trailing blank is refused although a leading
  // one is accepted, and a sign cannot be combined with "$". The numeric failures lie one step
  // outside the range, such as 2147483648 and -2147483649.
  const char* cases[] = {"",           "90 ",        "60.5", "1e3", "+",           "-$5",
                         "2147483648", "$100000000", "   ",  "$",   "-2147483649", "$G",
                         "$-5",        "12a",        "\t1"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { TextToInteger(text); }),
              "'" + std::string(text) + "' is not a valid integer value");
    EXPECT_FALSE(TryTextToInteger(text).has_value());
    EXPECT_EQ(NotIntegerMessage(text), ErrorOf([&] { TextToInteger(text); }));
  }
}

TEST(IntegerToText, WritesPlainDecimal) {
  EXPECT_EQ(IntegerToText(0), "0");
  EXPECT_EQ(IntegerToText(90), "90");
  EXPECT_EQ(IntegerToText(-5), "-5");
  EXPECT_EQ(IntegerToText(2147483647), "2147483647");
  // The smallest value has no positive counterpart in 32 bits, so code that negates first and then
  // writes digits would break on it.
  EXPECT_EQ(IntegerToText(-2147483647 - 1), "-2147483648");
}

struct ShowCase {
  long double value;
  const char* text;
};

TEST(ExtendedToText, ChoosesPlainOrScientificAfterRounding) {
  // Plain form runs from 0.0001 up to 15 digits before the separator, and the choice falls after
  // rounding to 15 digits. 9999999999999999 has 16 nines, rounds up to 10^16 and shows as "1E16";
  // 0.00099999999999999999 rounds to 0.001 and stays plain. The smallest normal value, 2^-16382,
  // is still written out, while a denormal shows as "0".
  const ShowCase cases[] = {
      {0, "0"},
      {-0.0L, "0"},
      {25, "25"},
      {100, "100"},
      {-2.5L, "-2.5"},
      {12345.678L, "12345.678"},
      {1.0L / 3, "0.333333333333333"},
      {2.0L / 3, "0.666666666666667"},
      {0.0001L, "0.0001"},
      {0.0009999L, "0.0009999"},
      {0.00001L, "1E-5"},
      {0.00000015L, "1.5E-7"},
      {1e14L, "100000000000000"},
      {123456789012345.0L, "123456789012345"},
      {1e15L, "1E15"},
      {1234567890123456.0L, "1.23456789012346E15"},
      {9999999999999999.0L, "1E16"},
      {1e20L, "1E20"},
      {0.00099999999999999999L, "0.001"},
      {-1e-300L, "-1E-300"},
      {1e4000L, "1E4000"},
      {0x1p-16382L, "3.36210314311209E-4932"},
      {0x1p-16400L, "0"},  // denormal
      {std::numeric_limits<long double>::max(), "1.18973149535723E4932"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExtendedToText(c.value), c.text);
  }
}

TEST(ExtendedToText, InfinityAndNanHaveNoSign) {
  EXPECT_EQ(ExtendedToText(std::numeric_limits<long double>::infinity()), "INF");
  EXPECT_EQ(ExtendedToText(-std::numeric_limits<long double>::infinity()), "INF");
  EXPECT_EQ(ExtendedToText(std::numeric_limits<long double>::quiet_NaN()), "NAN");
}

TEST(DecimalComma, BothDirectionsUseTheProgramsSeparator) {
  ScopedSeparator comma(',');
  EXPECT_EQ(static_cast<long double>(TextToExtended("1,5")), 1.5L);
  // With a comma set, the point is no alternative separator but an invalid character.
  EXPECT_EQ(ErrorOf([] { TextToExtended("1.5"); }), "'1.5' is not a valid floating point value");
  EXPECT_EQ(ExtendedToText(0.5L), "0,5");
  EXPECT_EQ(ExtendedToText(0.00000015L), "1,5E-7");
}

TEST(ExtendedToText, BufferFormMatchesAndFitsTheLongestText) {
  char buffer[kExtendedTextMax];
  const long double v = -1.23456789012345e-4000L;
  // The length comes from the return value, so the string is built from n and not from a
  // terminator. This text has the longest shape: sign, 15 digits, separator, "E", exponent sign
  // and four exponent digits, 23 characters together.
  const std::size_t n = ExtendedToText(v, buffer);
  EXPECT_EQ(std::string(buffer, n), "-1.23456789012345E-4000");
  EXPECT_LE(n, kExtendedTextMax);
}

}  // namespace
}  // namespace wortwise
