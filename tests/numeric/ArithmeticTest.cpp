/*
 * Exercises 80-bit arithmetic at its edges: which operations raise a fault and with what message,
 * where a result sinks quietly to zero, and how a sum is rounded. The fault cases are closures in
 * a table, so that nothing is computed until ErrorOf runs them one at a time. The other tests
 * convert the result to long double and compare it exactly, with no tolerance.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "numeric/Extended.h"
#include "tests/support/TestSupport.h"

namespace wortwise {
namespace {

TEST(Extended, FaultsRaiseAtTheOperation) {
  const Extended big = std::numeric_limits<long double>::max();
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"Floating point division by zero", [] { Extended(5) / Extended(0); }},
      {"Floating point division by zero", [] { Extended(-5) / Extended(-0.0L); }},
      {"Invalid floating point operation", [] { Extended(0) / Extended(0); }},
      {"Floating point overflow", [&] { big* Extended(2); }},
      {"Floating point overflow", [&] { big + big; }},
      {"Floating point overflow", [&] { -big - big; }},
      {"Floating point overflow", [&] { big / Extended(0.5L); }},
      {"Invalid floating point operation", [] { Power(-8, 0.5L); }},
      {"Floating point overflow", [] { Exp(20000); }},
      {"Floating point overflow", [] { Power(10, 5000); }},
  };
  for (const auto& [message, f] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(ErrorOf(f), message);
  }
}

TEST(Extended, UnderflowNeverFails) {
  // Dividing 2^-16380 by 8 gives 2^-16383, which is under the smallest normal 2^-16382 but still
  // held as a denormal. The square, 2^-32760, is below the smallest denormal 2^-16445 and becomes
  // 0.
  const Extended tiny = 0x1p-16380L;
  EXPECT_GT(static_cast<long double>(tiny / Extended(8)), 0);  // a denormal
  EXPECT_EQ(static_cast<long double>(tiny * tiny), 0);
  EXPECT_EQ(static_cast<long double>(Exp(-20000)), 0);
}

TEST(Extended, PowerOfExactlyZeroIsOne) {
  EXPECT_EQ(static_cast<long double>(Power(0.000125L, 0)), 1);
  EXPECT_EQ(static_cast<long double>(Power(0, 0)), 1);
  EXPECT_EQ(static_cast<long double>(Power(0.000125L, -0.0L)), 1);
  EXPECT_EQ(static_cast<long double>(Power(2, 10)), 1024);
}

TEST(Extended, ArithmeticRoundsToTheSixtyFourBitSignificand) {
  // 1 + 2^-64 is halfway between 1 and 1 + 2^-63: ties to even give 1.
  EXPECT_EQ(static_cast<long double>(Extended(1) + Extended(0x1p-64L)), 1);
  // 1.5 * 2^-64 lies past the halfway point, so this sum goes up.
  EXPECT_EQ(static_cast<long double>(Extended(1) + Extended(0x1.8p-64L)), 1 + 0x1p-63L);
}

}  // namespace
}  // namespace wortwise
