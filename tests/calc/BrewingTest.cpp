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
#include "tests/support/TestSupport.h"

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
  // a unit or two off the power, narrows to another utilisation; the last, one at which the
  // product taken in another order (the two scale constants first) narrows to another.
  EXPECT_EQ(At("1.050", 90), "24.674440185423");
  EXPECT_EQ(At("1", 60), "36.1519809693564");
  const struct {
    const char* gravity;
    std::int32_t minutes;
  } cases[] = {{"1.05030775", 164}, {"1.09580825", 282}, {"1.107078", 150}, {"1.04521916", 20}};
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

// The brewing formulas called directly, with figures as the window reads them: each text
// converted and narrowed to a 6-byte real. The expected texts are the published worked figures.
Real48 Narrowed(const char* text) { return Real48(TextToExtended(text)); }

std::string Shown(Real48 value) { return ExtendedToText(Extended(value)); }

TEST_F(Utilization, HopIBUGivesTheWorkedBitterness) {
  const struct {
    const char* gravity;
    std::int32_t minutes;
    const char *quantity, *alpha_acid, *volume, *bitterness;
  } cases[] = {
      // The first run's four additions.
      {"1.050", 90, "2", "6.6", "11.5", "21.2103204316518"},
      {"1.050", 60, "2", "6.6", "11.5", "19.8279366101197"},
      {"1.050", 30, "2", "6.6", "11.5", "15.2382606905303"},
      {"1.050", 10, "2", "6.6", "11.5", "7.18904904422379"},
      // The window's design texts.
      {"1.048", 90, "2", "6.6", "11.5", "21.5950100042101"},
      {"1.048", 45, "1", "4.4", "11.5", "6.17724494620052"},
      {"1.048", 10, "1", "4.4", "11.5", "2.43981204858937"},
      // A gravity factor of exactly 1.
      {"1", 60, "1", "10", "5", "54.1484370959224"},
      // Nothing boiled, nothing added.
      {"1.050", 0, "2", "6.6", "11.5", "0"},
      {"1.050", 60, "0", "6.6", "11.5", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gravity) + ", " + std::to_string(c.minutes) + " minutes, " +
                 c.quantity + " x " + c.alpha_acid + " in " + c.volume);
    og_box_->SetText(c.gravity);
    const Real48 utilization = HopUtilization(c.minutes);
    EXPECT_EQ(Shown(HopIBU(Narrowed(c.quantity), Narrowed(c.alpha_acid), utilization,
                           Narrowed(c.volume))),
              c.bitterness);
  }
  og_box_->SetText("1.050");
  EXPECT_EQ(ErrorOf([&] { HopIBU(Narrowed("2"), Narrowed("6.6"), HopUtilization(60), Real48()); }),
            "Floating point division by zero");
  EXPECT_EQ(ErrorOf([&] { HopIBU(Narrowed("0"), Narrowed("6.6"), HopUtilization(60), Real48()); }),
            "Invalid floating point operation");
}

TEST(SGToPlato, GivesTheWorkedDegrees) {
  SetDecimalSeparator('.');
  const struct {
    const char *gravity, *plato;
  } cases[] = {
      {"1.050", "12.3876471248223"},
      {"1.010", "2.56077789705523"},
      // Water comes out slightly below 0 degrees.
      {"1", "-0.00300000000000011"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gravity);
    EXPECT_EQ(Shown(SGToPlato(Narrowed(c.gravity))), c.plato);
  }
}

}  // namespace
}  // namespace wortwise
