#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calc/Brewing.h"
#include "numeric/Convert.h"
#include "numeric/DecimalSeparator.h"
#include "tests/numeric/TestSupport.h"

namespace wortwise {
namespace {

bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// The gravity factor is what any quicker way of computing the utilisation must
// keep: the extended value of the power function, bit for bit. Says what is
// wrong with the factor of that gravity, or nothing.
std::string AgainstThePowerFunction(long double gravity) {
  const long double exponent = gravity - 1;
  const long double expected = exponent == 0 ? 1 : std::pow(0.000125L, exponent);
  const std::string error = ErrorOf([&] { GravityFactor(gravity); });
  if (std::isinf(expected)) {
    if (error == "Floating point overflow") return {};
    return "gravity " + ExtendedToText(gravity) + ": " + error + " instead of an overflow";
  }
  if (error != "no error") return "gravity " + ExtendedToText(gravity) + ": " + error;
  const long double got = static_cast<long double>(GravityFactor(gravity));
  if (SameBits(got, expected)) return {};
  return "gravity " + ExtendedToText(gravity) + ": " + ExtendedToText(got) + " instead of " +
         ExtendedToText(expected) + " (" +
         std::to_string(static_cast<double>((got - expected) /
                                            (std::nextafter(expected, 2 * expected) - expected))) +
         " units of the last place)";
}

TEST(GravityFactor, IsThePowerFunctionAcrossTheSweep) {
  std::vector<long double> gravities;
  // Every gravity a hydrometer shows, to the fifth decimal.
  for (int i = 80000; i <= 130000; ++i) gravities.push_back(i / 100000.0L);
  // Then further out, closely where the factor is a normal number (gravities
  // from about -1260 to 1260), and every magnitude beyond up to the ends of
  // the format.
  for (long double g = 1.3L; g < 1e4932L; g *= g < 1500 ? 1.001L : 1.5L) gravities.push_back(g);
  for (long double g = -0.3L; g > -1e4932L; g *= g > -1500 ? 1.001L : 1.5L) gravities.push_back(g);
  for (long double g = 0.7L; g > 0; g -= 0.0173L) gravities.push_back(g);
  gravities.push_back(1.3e4931L);
  gravities.push_back(std::numeric_limits<long double>::max());

  std::vector<std::string> wrong;
  for (long double g : gravities) {
    std::string what = AgainstThePowerFunction(g);
    if (!what.empty()) wrong.push_back(std::move(what));
  }
  if (wrong.size() > 5) wrong.resize(5);  // the first few say enough
  EXPECT_EQ(wrong, std::vector<std::string>{});
}

class Utilization : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecimalSeparator('.');
    og_box_ = std::make_unique<TEdit>(nullptr);
    current_ = og_box_.get();
    SetOriginalGravityBox([] { return current_; });
  }
  void TearDown() override {
    SetOriginalGravityBox(nullptr);
    current_ = nullptr;
  }
  std::string At(const char* gravity, std::int32_t minutes) {
    og_box_->SetText(gravity);
    return ExtendedToText(Extended(HopUtilization(minutes)));
  }
  // The utilisation the brewing formula gives, with the power function.
  static Real48 Expected(const char* gravity, std::int32_t minutes) {
    const long double og = static_cast<long double>(TextToExtended(gravity));
    const long double boil = 1 - std::exp(static_cast<long double>(minutes) * -0.04L);
    return Real48(Extended(((boil * 25.367715L) * 1.5673L) * std::pow(0.000125L, og - 1)));
  }

  std::unique_ptr<TEdit> og_box_;
  static inline TEdit* current_ = nullptr;
};

TEST_F(Utilization, NarrowsTheProductWithThePowerFunction) {
  // Worked figures, and gravities and boil times at which e^((OG - 1) ln 0.000125),
  // a unit or two off the power, narrows to another utilisation.
  EXPECT_EQ(At("1.050", 90), "24.674440185423");
  EXPECT_EQ(At("1", 60), "36.1519809693564");
  const struct {
    const char* gravity;
    std::int32_t minutes;
  } cases[] = {{"1.05030775", 164}, {"1.09580825", 282}, {"1.107078", 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gravity) + " for " + std::to_string(c.minutes) + " minutes");
    og_box_->SetText(c.gravity);
    EXPECT_EQ(HopUtilization(c.minutes).Bytes(), Expected(c.gravity, c.minutes).Bytes());
  }
}

TEST_F(Utilization, AFactorTooSmallForTheFormatIsZeroWithoutAnError) {
  EXPECT_EQ(At("1.3e4931", 60), "0");
  EXPECT_EQ(At("1e4932", 90), "0");
  EXPECT_EQ(At("100000", 90), "0");
  // Far below 1 the power leaves the range: that is an overflow.
  EXPECT_EQ(ErrorOf([&] { At("-1e4000", 60); }), "Floating point overflow");
}

}  // namespace
}  // namespace wortwise
