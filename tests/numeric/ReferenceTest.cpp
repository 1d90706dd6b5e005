// The conversions and the 6-byte real against the exact model in
// Reference.cpp, over random texts and values across the whole range.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numeric/Convert.h"
#include "numeric/Real48.h"
#include "tests/numeric/Reference.h"
#include "tests/support/TestSupport.h"

namespace wortwise {
namespace {

// Builds a value from its stored parts, with the sign in bit 15 of sign_exponent. For a normal
// number the caller must set bit 63 of the significand, because this format stores the leading 1
// explicitly.
long double FromBits(std::uint64_t significand, std::uint16_t sign_exponent) {
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &significand, 8);
  std::memcpy(raw + 8, &sign_exponent, 2);
  long double v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

// Compares the 10 bytes that carry the value and leaves out the padding behind them, whose content
// is not defined. Unlike ==, this tells -0 from +0.
bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

TEST(Reference, PowersOfTenAreTheNearestValues) {
  // Every entry of the three tables of numeric/PowersOfTen.inc: 10^0 to 10^31, the multiples of
  // 32 up to 480 and of 512 up to 4608. Scaling 1 by such a power takes the one entry alone.
  std::vector<unsigned> powers;
  for (unsigned n = 0; n < 32; ++n) powers.push_back(n);
  for (unsigned n = 32; n < 512; n += 32) powers.push_back(n);
  for (unsigned n = 512; n < 5120; n += 512) powers.push_back(n);
  for (unsigned n : powers) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(SameBits(ScaleByPowerOfTen(1, static_cast<long>(n)),
                         reference::ToLongDouble(reference::Pow10Extended(n))));
  }
}

// Produces random decimal texts and raw numbers from one seeded engine, so a failure can be
// repeated with the same library. Pick and Bits draw from the same sequence: an additional draw
// anywhere changes the inputs that follow it.
class TextGenerator {
 public:
  explicit TextGenerator(unsigned seed) : rng_(seed) {}

  std::string Next() {
    std::string s;
    const int kind = Pick(0, 9);
    // Up to 19 digits the integer formed by the digits fits in 64 bits and is gathered exactly;
    // the group with 15 to 40 digits reaches the rounding in the middle of the accumulation.
    const int digits = kind < 4 ? Pick(1, 19) : kind < 7 ? Pick(1, 6) : Pick(15, 40);
    // -1 and digits both mean no point, as the loop never meets them; 0 puts the point in front of
    // the first digit.
    const int point = Pick(-1, digits);
    if (Pick(0, 4) == 0) s += '-';
    for (int i = 0; i < digits; ++i) {
      if (i == point) s += '.';
      // The first digit is not 0, so the chosen length is also the number of significant digits.
      s += static_cast<char>('0' + Pick(i == 0 ? 1 : 0, 9));
    }
    if (Pick(0, 2) != 0) {
      s += Pick(0, 1) ? 'e' : 'E';
      const int range = Pick(0, 3);
      // The widest choice goes past both ends of the range, so some texts overflow and others
      // become denormal or zero.
      const int limit = range == 0 ? 30 : range == 1 ? 400 : 4999;
      s += std::to_string(Pick(-limit, limit));
    }
    return s;
  }

  // Texts near the 15-digit rounding boundary: 16 digits ending in 5, or
  // the neighbours of such a value.
  std::string Boundary() {
    std::string s = std::to_string(Pick(1, 9));
    for (int i = 0; i < 14; ++i) s += static_cast<char>('0' + Pick(0, 9));
    s += Pick(0, 1) ? "5" : (Pick(0, 1) ? "49999" : "50001");
    s += "e" + std::to_string(Pick(-4900, 4900));
    return s;
  }

  // Both ends are included, as uniform_int_distribution defines it.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::uint64_t Bits() { return std::uniform_int_distribution<std::uint64_t>()(rng_); }

 private:
  std::mt19937_64 rng_;
};

// Runs one text through the code under test and through the model. They must first agree on
// whether the text is refused; only then are the bits compared.
void ExpectSameConversion(const std::string& text) {
  SCOPED_TRACE(text);
  const auto expected = reference::TextToExtended(text, '.');
  long double got = 0;
  bool failed = false;
  try {
    got = static_cast<long double>(TextToExtended(text));
  } catch (const EConvertError&) {
    failed = true;
  }
  ASSERT_EQ(failed, !expected.has_value());
  if (!expected) return;
  long double want = reference::ToLongDouble(expected->value);
  // The model returns a magnitude and a separate sign, so a negative text that underflows is
  // expected as -0, which SameBits tells apart from 0.
  if (expected->negative) want = -want;
  EXPECT_TRUE(SameBits(got, want)) << ExtendedToText(got) << " vs " << ExtendedToText(want);
}

TEST(Reference, TextToExtendedMatchesTheExactModel) {
  TextGenerator gen(20261215);
  for (int i = 0; i < 4000; ++i) ExpectSameConversion(gen.Next());
  for (int i = 0; i < 1000; ++i) ExpectSameConversion(gen.Boundary());
}

TEST(Reference, ShortTextsInTheExactRangeGiveTheNearestValue) {
  // Up to 19 digits and a scale within 10^27: the nearest value, ties to even.
  TextGenerator gen(7);
  // The digits stay below 10^19 and so below 2^64, and 10^27 is exact too, since 5^27 is less than
  // 2^63. That leaves a single rounded multiplication or division, which is why the nearest value
  // can be demanded here and not for texts in general.
  for (int i = 0; i < 2000; ++i) {
    const long long mantissa = static_cast<long long>(gen.Bits() % 10000000000000000000ull);
    const int k = gen.Pick(-27, 27);
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(k);
    SCOPED_TRACE(text);
    mpz_class m(std::to_string(mantissa));
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(k < 0 ? -k : k));
    mpq_class exact = k < 0 ? mpq_class(m, p) : mpq_class(m * p);
    // Brings the fraction to lowest terms, which GMP expects of its rational operands.
    exact.canonicalize();
    const long double want = reference::ToLongDouble(*reference::RoundExtended(exact));
    EXPECT_TRUE(SameBits(static_cast<long double>(TextToExtended(text)), want));
  }
}

TEST(Reference, ExtendedToTextMatchesTheExactModel) {
  TextGenerator gen(1215);
  auto check = [](long double v) {
    const std::string want = reference::ExtendedToText(v, '.');
    ASSERT_EQ(ExtendedToText(v), want) << "bits of " << static_cast<double>(v);
  };
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t significand = gen.Bits() | (std::uint64_t{1} << 63);
    // Fields 0 and 0x7FFF are left out: the model's text rules cover normal values, not infinity
    // or NaN. With bit 63 set above, each value drawn is normal.
    const std::uint16_t exponent = static_cast<std::uint16_t>(gen.Pick(1, 0x7FFE));
    check(FromBits(significand, exponent | (gen.Pick(0, 1) ? 0x8000 : 0)));
  }
  // Figures users see: the program's narrowed values, near everyday magnitudes.
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t significand = gen.Bits() | (std::uint64_t{1} << 63);
    const std::uint16_t exponent = static_cast<std::uint16_t>(16383 + gen.Pick(-40, 60));
    check(FromBits(significand, exponent));
    // Narrowed values have 24 zero bits at the end of the significand, a pattern that the random
    // values on the line above hardly ever show.
    check(static_cast<long double>(Extended(Real48(FromBits(significand, exponent)))));
  }
  // Powers of ten and their neighbours, where the exponent estimate is tight.
  for (int n = -4900; n <= 4900; n += 7) {
    // The value just below a power of ten has one digit fewer before the separator, although its
    // binary exponent is usually the same, so an estimate from that exponent needs correcting on
    // one side.
    const long double p = ScaleByPowerOfTen(1, n);
    check(p);
    check(std::nextafter(p, 0.0L));
    check(std::nextafter(p, std::numeric_limits<long double>::infinity()));
  }
  // At the 15-digit rounding boundary.
  for (int i = 0; i < 1000; ++i) {
    try {
      check(static_cast<long double>(TextToExtended(gen.Boundary())));
    } catch (const EConvertError&) {
    }
  }
}

TEST(Reference, ShownTextsReadBackToTheSameText) {
  TextGenerator gen(99);
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t significand = gen.Bits() | (std::uint64_t{1} << 63);
    const long double v = FromBits(significand, static_cast<std::uint16_t>(gen.Pick(1, 0x7FFE)));
    const std::string shown = ExtendedToText(v);
    // Compares texts and not values: 15 digits are too few to restore a 64-bit significand, but
    // the value read back must round to the same 15 digits.
    ASSERT_EQ(ExtendedToText(TextToExtended(shown)), shown);
  }
}

TEST(Reference, NarrowingMatchesTheExactModel) {
  TextGenerator gen(48);
  auto check = [](long double v) {
    const auto want = reference::Narrow(reference::Exact(v));
    if (!want) {
      // Where the model finds no result, the constructor must throw; returning any value at all
      // fails the test.
      EXPECT_THROW(Real48{v}, EOverflow);
      return;
    }
    EXPECT_TRUE(
        SameBits(static_cast<long double>(Extended(Real48(v))), reference::ToLongDouble(*want)))
        << static_cast<double>(v);
  };
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t significand = gen.Bits() | (std::uint64_t{1} << 63);
    // The 6-byte real covers 2^-128 up to just under 2^127, so this span also yields values that
    // become zero and values that overflow.
    const int exponent = 16383 + gen.Pick(-135, 133);
    check(FromBits(significand, static_cast<std::uint16_t>(exponent | (gen.Pick(0, 1) << 15))));
  }
}

TEST(Real48Sweep, EveryExponentWidensExactlyAndNarrowsBack) {
  TextGenerator gen(6);
  // The fraction has 39 bits, because the leading 1 is not stored and the sign takes the last of
  // the 40 bits in bytes 1 to 5.
  const std::uint64_t fraction_mask = (std::uint64_t{1} << 39) - 1;
  // Exponent byte 0 is left out, as it stands for zero whatever the fraction holds.
  for (int e = 1; e <= 255; ++e) {
    // The fixed patterns sit at both ends of the fraction. With all bits set, rounding up carries
    // into the exponent byte, so the next value has exponent e + 1 and fraction 0.
    for (std::uint64_t fraction : {std::uint64_t{0}, fraction_mask, std::uint64_t{1},
                                   fraction_mask - 1, gen.Bits() & fraction_mask}) {
      for (int sign = 0; sign < 2; ++sign) {
        std::array<std::uint8_t, 6> bytes{};
        bytes[0] = static_cast<std::uint8_t>(e);
        // The lowest 8 bits go to byte 1. Byte 5 receives the top 7 bits, which leaves its bit 7
        // free for the sign set below.
        for (int i = 0; i < 5; ++i) bytes[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
        if (sign) bytes[5] |= 0x80;
        const Real48 r = Real48::FromBytes(bytes);
        const long double wide = static_cast<long double>(Extended(r));
        // (1 + f / 2^39) * 2^(e - 129), exactly.
        mpq_class want =
            (mpq_class(1) + mpq_class(mpz_class(std::to_string(fraction)), mpz_class(1) << 39));
        want *= e >= 129 ? mpq_class(mpz_class(1) << (e - 129))
                         : mpq_class(mpz_class(1), mpz_class(1) << (129 - e));
        want.canonicalize();
        if (sign) want = -want;
        // Checks the widening against the exact fraction, so an error there cannot be hidden by a
        // matching error in the narrowing that follows.
        ASSERT_EQ(reference::Exact(wide), want) << e;
        ASSERT_EQ(Real48(wide).Bytes(), bytes) << e;
        // The point halfway to the next value up rounds away from zero, the
        // one just below it back to this value.
        const long double ulp = std::ldexp(1.0L, e - 129 - 39);
        const long double half = wide + (sign ? -ulp / 2 : ulp / 2);
        // Only the largest magnitude, with e = 255 and all fraction bits set, has no next value;
        // there, rounding up leaves the range.
        if (e < 255 || fraction != fraction_mask) {
          const auto next = reference::Narrow(reference::Exact(half));
          ASSERT_TRUE(next);
          EXPECT_EQ(reference::Exact(static_cast<long double>(Extended(Real48(half)))), *next);
          EXPECT_NE(Real48(half).Bytes(), bytes);
        } else {
          EXPECT_THROW(Real48{half}, EOverflow);
        }
        // One 80-bit step towards zero puts the value below the halfway point for either sign, so
        // it must fall back to the starting bytes.
        EXPECT_EQ(Real48(std::nextafter(half, 0.0L)).Bytes(), bytes);
      }
    }
  }
}

}  // namespace
}  // namespace wortwise
