/*
 * Checks the 6-byte real: its byte layout, how wider values are rounded into it, and where its
 * range ends. Values enter either by narrowing an 80-bit number or directly through FromBytes, and
 * are judged by their bytes, by widening them again or by their decimal text. The range tests use
 * pairs of neighbouring 80-bit values, so that a limit shifted by one step shows up.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "numeric/Convert.h"
#include "numeric/Real48.h"
#include "tests/support/TestSupport.h"

namespace wortwise {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

// Goes from text to 80 bits, narrows to 6 bytes, then widens again for display, so the narrowing
// error becomes visible in the digits.
std::string Shown(const char* text) { return ExtendedToText(Real48(TextToExtended(text))); }

TEST(Real48, NarrowedFiguresShowTheirBinaryDigits) {
  // 40 significant bits carry about 12 decimal digits, fewer than the 15 shown, so 6.6 appears as
  // 6.59999999999854 while 11.5 is exact in binary. The smallest value is about 2.94E-39: 1e-39
  // becomes zero and 3e-39 survives.
  const std::pair<const char*, const char*> cases[] = {
      {"6.6", "6.59999999999854"},
      {"0.1", "0.100000000000023"},
      {"1.050", "1.04999999999927"},
      {"1.048", "1.04800000000068"},
      {"1.010", "1.01000000000022"},
      {"4.4", "4.40000000000146"},
      {"11.5", "11.5"},
      {"2", "2"},
      {"20", "20"},
      {"1.5", "1.5"},
      {"0.5", "0.5"},
      {"100", "100"},
      {"1e-39", "0"},
      {"3e-39", "2.99999999999964E-39"},
      {"1.7e38", "1.70000000000002E38"},
      {"-0", "0"},
  };
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Shown(text), shown);
  }
}

TEST(Real48, BytesFollowTheLayout) {
  // Byte 0 is the exponent plus 129, the next bytes hold the fraction from its low end, and the
  // top bit of the last byte is the sign. For example, 25 = 1.5625 * 2^4 gives 129 + 4 = 0x85 and
  // 0.5625 * 128 = 0x48.
  const std::pair<long double, Bytes> cases[] = {
      {1, {0x81, 0, 0, 0, 0, 0}},
      {-1, {0x81, 0, 0, 0, 0, 0x80}},
      {0.5L, {0x80, 0, 0, 0, 0, 0}},
      {25, {0x85, 0, 0, 0, 0, 0x48}},
      {11.5L, {0x84, 0, 0, 0, 0, 0x38}},
      {static_cast<long double>(TextToExtended("6.6")), {0x83, 0x33, 0x33, 0x33, 0x33, 0x53}},
      {1.0L / 3, {0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}},
      {0, {0, 0, 0, 0, 0, 0}},
      {-0.0L, {0, 0, 0, 0, 0, 0}},
      {0x1p-128L, {0x01, 0, 0, 0, 0, 0}},
      {(2 - 0x1p-39L) * 0x1p126L, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& [value, bytes] : cases) {
    SCOPED_TRACE(static_cast<double>(value));
    EXPECT_EQ(Real48(value).Bytes(), bytes);
  }
}

TEST(Real48, HalfwayRoundsAwayFromZero) {
  // Neighbours of 1 are 2^-39 apart, so this value lies exactly between 1 and 1 + 2^-39. Ties to
  // even would give 1 here, which is what tells the two rules apart.
  const long double half = 1 + 0x1p-40L;
  EXPECT_EQ(ExtendedToText(Real48(half)), "1.00000000000182");
  EXPECT_EQ(static_cast<long double>(Extended(Real48(half))), 1 + 0x1p-39L);
  EXPECT_EQ(static_cast<long double>(Extended(Real48(-half))), -(1 + 0x1p-39L));
  EXPECT_EQ(static_cast<long double>(Extended(Real48(std::nextafter(half, 0.0L)))), 1);
  EXPECT_EQ(ExtendedToText(Real48(1.0L / 3)), "0.333333333333485");
}

TEST(Real48, RangeEndsAreDecidedAfterRounding) {
  EXPECT_EQ(ExtendedToText(Real48::FromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})),
            "1.70141183460314E38");
  EXPECT_EQ(ExtendedToText(Real48::FromBytes({0x01, 0, 0, 0, 0, 0})), "2.93873587705572E-39");
  // (2 - 2^-40) * 2^-129 rounds up to the smallest value; just below is zero.
  const long double low = (2 - 0x1p-40L) * 0x1p-129L;
  EXPECT_EQ(Real48(low).Bytes(), (Bytes{0x01, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Real48(std::nextafter(low, 0.0L)).Bytes(), (Bytes{}));
  // (2 - 2^-40) * 2^126 overflows; just below it is the largest value.
  const long double high = (2 - 0x1p-40L) * 0x1p126L;
  EXPECT_EQ(ErrorOf([&] { Real48{high}; }), "Floating point overflow");
  EXPECT_EQ(Real48(std::nextafter(high, 0.0L)).Bytes(),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(ErrorOf([] { Real48{TextToExtended("1.8e38")}; }), "Floating point overflow");
  // Infinity is reported as an overflow too, not stored as some largest value.
  EXPECT_EQ(ErrorOf([] { Real48{std::numeric_limits<long double>::infinity()}; }),
            "Floating point overflow");
  EXPECT_EQ(Real48(0x1p-16400L).Bytes(), (Bytes{}));  // denormal
}

TEST(Real48, ZeroExponentByteReadsAsPlusZero) {
  // The last byte, 0x85, has the sign bit set and the fraction is not zero, yet an exponent byte
  // of 0 overrides both.
  const long double v =
      static_cast<long double>(Extended(Real48::FromBytes({0, 1, 2, 3, 4, 0x85})));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(std::signbit(v));
}

}  // namespace
}  // namespace wortwise
