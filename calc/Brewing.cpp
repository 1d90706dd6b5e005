#include "calc/Brewing.h"

#include <cstring>

#include "numeric/Convert.h"

namespace wortwise {
namespace {

OriginalGravityBoxFn g_original_gravity_box = nullptr;

// Constants are the 80-bit values nearest to these decimal figures.
constexpr long double kGravityBase = 0.000125L;
constexpr long double kBoilTimeRate = -0.04L;
constexpr long double kFirstScale = 25.367715L;
constexpr long double kSecondScale = 1.5673L;
constexpr long double kBitternessFactor = 0.7489L;

constexpr long double kPlatoCubic = 135.997L;
constexpr long double kPlatoSquare = 630.272L;
constexpr long double kPlatoLinear = 1111.14L;
constexpr long double kPlatoConstant = 616.868L;
constexpr long double kExtractFactor = 1.0L / 12;  // correctly rounded at compile time
constexpr long double kPercent = 100;
constexpr long double kAlcoholConstant = 2.0065L;
constexpr long double kAlcoholSlope = 0.010665L;
constexpr long double kVolumeFactor = 1.26L;

// Reads through the base class, whose Text() gives a reference, not a copy.
Extended Read(const TControl* box) { return TextToExtended(box->Text()); }
Real48 ReadNarrowed(const TControl* box) { return Real48(Read(box)); }

// The power and the exponential are pure and far dearer than the rest of a
// recompute, and a run asks for the same gravity factor four times and the
// same four boil times again and again: remember the latest answers.
template <std::size_t N>
class LastResults {
 public:
  template <typename F>
  Extended Get(long double key, F&& compute) {
    for (std::size_t i = 0; i < used_; ++i) {
      if (Same(keys_[i], key)) return values_[i];
    }
    const Extended value = compute();  // may throw: nothing is remembered then
    keys_[next_] = key;
    values_[next_] = value;
    next_ = (next_ + 1) % N;
    if (used_ < N) ++used_;
    return value;
  }

 private:
  // Bitwise, so that -0 and +0 stay apart.
  static bool Same(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }
  long double keys_[N] = {};
  Extended values_[N] = {};
  std::size_t used_ = 0, next_ = 0;
};

LastResults<2> g_gravity_factors;
LastResults<8> g_boil_factors;

void Write(TEdit* box, Extended value) {
  char buffer[kExtendedTextMax];
  box->SetText(std::string_view(buffer, ExtendedToText(value, buffer)));
}

}  // namespace

void SetOriginalGravityBox(OriginalGravityBoxFn box) { g_original_gravity_box = box; }

// Always the power function. The shortcut e^((OG - 1) ln 0.000125) is cheaper
// but not the same: the rounding of the product (OG - 1) ln 0.000125 grows
// with OG (3 units of the last place near 1.15, over 100 near 12), it
// overflows for an OG the power takes to 0, and even 1 unit apart the two
// narrow to different utilisations for some boil times, at every range of
// gravities tried (1.0503 boiled 164 minutes, for one). The gravity factor is
// computed once per gravity anyway (see LastResults).
Extended GravityFactor(Extended gravity) {
  // Exactly 1 for a gravity of exactly 1, and 0 without an error where the
  // power is too small for the format.
  return Power(kGravityBase, gravity - Extended(1));
}

Real48 HopUtilization(std::int32_t minutes) {
  // The gravity is read here, not passed in, and kept at full precision.
  const Extended og = Read(g_original_gravity_box());
  const Extended gravity =
      g_gravity_factors.Get(static_cast<long double>(og), [&] { return GravityFactor(og); });
  const Extended rate = Extended(static_cast<long double>(minutes)) * kBoilTimeRate;
  const Extended boil =
      g_boil_factors.Get(static_cast<long double>(rate), [&] { return Exp(rate); });
  const Extended b = Extended(1) - boil;
  const Extended u = ((b * kFirstScale) * kSecondScale) * gravity;
  return Real48(u);
}

Real48 HopIBU(Real48 quantity, Real48 alpha_acid, Real48 utilization, Real48 volume) {
  const Extended q = quantity, a = alpha_acid, u = utilization, v = volume;
  return Real48((((q * kBitternessFactor) * a) * u) / v);
}

Real48 SGToPlato(Real48 gravity) {
  const Extended s = gravity;
  const Extended t1 = (s * s) * kPlatoCubic;
  const Extended t2 = s * t1;
  const Extended t3 = t2 - ((s * s) * kPlatoSquare);
  const Extended t4 = (t3 + (s * kPlatoLinear)) - kPlatoConstant;
  return Real48(t4);
}

void CalculateBitterness(const BrewingBoxes& boxes) {
  const Real48 volume = ReadNarrowed(boxes.volume);
  std::array<Real48, 4> bitterness;
  for (std::size_t k = 0; k < 4; ++k) {
    const Real48 quantity = ReadNarrowed(boxes.hop_quantity[k]);
    const Real48 alpha_acid = ReadNarrowed(boxes.hop_alpha_acid[k]);
    const std::int32_t minutes = TextToInteger(boxes.hop_boil_time[k]->Text());
    const Real48 utilization = HopUtilization(minutes);
    bitterness[k] = HopIBU(quantity, alpha_acid, utilization, volume);
  }
  // Nothing is written until all four additions are computed.
  for (std::size_t k = 0; k < 4; ++k) Write(boxes.bitterness[k], bitterness[k]);
  // The total adds the figures as shown, read back from their boxes.
  Extended total = Read(boxes.bitterness[0]);
  for (std::size_t k = 1; k < 4; ++k) total = Read(boxes.bitterness[k]) + total;
  Write(boxes.total_bitterness, total);
}

void CalculateEfficiency(const BrewingBoxes& boxes) {
  Extended grain = Read(boxes.grain[0]);
  for (std::size_t k = 1; k < 4; ++k) grain = Read(boxes.grain[k]) + grain;
  Write(boxes.total_grain, grain);

  const Real48 og = ReadNarrowed(boxes.original_gravity);
  const Real48 tg = ReadNarrowed(boxes.terminal_gravity);
  const Real48 volume = ReadNarrowed(boxes.volume);
  // The efficiency divides by the total as shown, not by the sum above.
  const Real48 shown_grain = ReadNarrowed(boxes.total_grain);

  const Real48 plato = SGToPlato(og);
  const Extended p = plato;
  const Real48 extract(((Extended(og) * p) * Extended(volume)) * kExtractFactor);
  Write(boxes.extract_weight, extract);

  const Extended efficiency = (Extended(extract) * kPercent) / Extended(shown_grain);
  // A new efficiency text runs the bitterness calculation inside this write.
  Write(boxes.efficiency, efficiency);

  const Extended difference = p - Extended(SGToPlato(tg));
  const Extended denominator = kAlcoholConstant - (p * kAlcoholSlope);
  const Real48 abw(difference / denominator);
  Write(boxes.alcohol_by_weight, abw);
  Write(boxes.alcohol_by_volume, Extended(abw) * kVolumeFactor);
}

}  // namespace wortwise
