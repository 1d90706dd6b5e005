// One full recompute of the window (the efficiency run with its nested
// bitterness run) against the glibc conversions alone that the same figures
// would need: strtold for each of the 29 texts read, snprintf("%.15Lg") for
// each of the 10 texts written. And the gravity factor, the power function,
// against the exponential shortcut it replaced.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "bench/RatioReporter.h"
#include "calc/Brewing.h"
#include "tests/support/RememberedItems.h"

namespace {

using namespace wortwise;

// The defaults of the window's items, as a first run restores them.
void AssignFirstRunInputs(TFormWortwiseMain& f) {
  for (const wortwise::testing::RememberedItem& item : wortwise::testing::RememberedItems()) {
    static_cast<TEdit*>(f.FindComponent(item.box))->SetText(item.default_text);
  }
}

void BM_Recompute(benchmark::State& state) {
  SetErrorDisplay([](const std::string&, const std::string& text) {
    std::fprintf(stderr, "unexpected error: %s\n", text.c_str());
    std::abort();
  });
  auto form = CreateMainForm();
  AssignFirstRunInputs(*form);
  form->Show();
  // A new gravity each time, as typing gives: every run rewrites every box,
  // the nested bitterness run happens each time, and the gravity factor is
  // computed afresh.
  std::vector<std::string> gravities;
  for (int g = 1030; g < 1090; ++g) gravities.push_back("1." + std::to_string(g).substr(1));
  std::size_t i = 0;
  for (auto _ : state) {
    form->EditOG->UserEdit(gravities[i]);
    i = (i + 1) % gravities.size();
    benchmark::DoNotOptimize(form->EditABV->Text().size());
  }
}
BENCHMARK(BM_Recompute);

// The gravity factor as computed, the power function, against the shortcut
// e^((OG - 1) ln 0.000125) it replaced: what a new gravity costs for it.
std::vector<long double> Gravities() {
  std::vector<long double> g;
  for (int i = 0; i < 64; ++i) g.push_back(1.030L + i * 0.001L);
  return g;
}

void BM_GravityFactorPower(benchmark::State& state) {
  const std::vector<long double> gravities = Gravities();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GravityFactor(gravities[i]));
    i = (i + 1) % gravities.size();
  }
}
BENCHMARK(BM_GravityFactorPower);

void BM_GravityFactorExpShortcut(benchmark::State& state) {
  const std::vector<long double> gravities = Gravities();
  constexpr long double kLnGravityBase = -0x8FCB8EE4B75567E1p-60L;  // ln 0.000125
  std::size_t i = 0;
  for (auto _ : state) {
    const Extended exponent = Extended(gravities[i]) - Extended(1);
    benchmark::DoNotOptimize(Exp(exponent * kLnGravityBase));
    i = (i + 1) % gravities.size();
  }
}
BENCHMARK(BM_GravityFactorExpShortcut);

// The texts one recompute reads and the figures it writes, in glibc.
constexpr const char* kRead[29] = {"20",
                                   "1.5",
                                   "0",
                                   "0",
                                   "1.052",
                                   "1.010",
                                   "11.5",
                                   "21.5",  // efficiency
                                   "11.5",
                                   "2",
                                   "6.6",
                                   "90",
                                   "1.052",
                                   "2",
                                   "6.6",
                                   "60",
                                   "1.052",
                                   "2",
                                   "6.6",
                                   "30",  // bitterness
                                   "1.052",
                                   "2",
                                   "6.6",
                                   "10",
                                   "1.052",
                                   "21.2103204316518",
                                   "19.8279366101197",
                                   "15.2382606905303",
                                   "7.18904904422379"};  // total
constexpr long double kWritten[10] = {21.5L,
                                      12.4650699193444L,
                                      57.9770693922995L,
                                      5.24271445314662L,
                                      6.60582021096474L,
                                      21.2103204316518L,
                                      19.8279366101197L,
                                      15.2382606905303L,
                                      7.18904904422379L,
                                      63.4655667765256L};

void BM_GlibcConversions(benchmark::State& state) {
  char buffer[64];
  for (auto _ : state) {
    for (const char* t : kRead) benchmark::DoNotOptimize(std::strtold(t, nullptr));
    for (long double v : kWritten) {
      benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15Lg", v));
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(BM_GlibcConversions);

}  // namespace

int main(int argc, char** argv) {
  // The window restores remembered figures as it is created: give it an
  // empty configuration folder of its own, so every run starts the same.
  char folder[] = "/tmp/wortwise-bench-XXXXXX";
  if (::mkdtemp(folder) != nullptr) ::setenv("XDG_CONFIG_HOME", folder, 1);
  return wortwise::bench::RunWithRatios(
      argc, argv,
      {{"BM_Recompute", "BM_GlibcConversions", 0.5},
       {"BM_GravityFactorPower", "BM_GravityFactorExpShortcut", 0},
       {"BM_Recompute", "BM_GravityFactorPower", 0}});
}
