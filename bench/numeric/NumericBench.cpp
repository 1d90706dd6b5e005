// The conversions on the texts users type and the figures the program shows,
// against glibc's strtold and snprintf("%.15Lg") in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/RatioReporter.h"
#include "numeric/Convert.h"
#include "numeric/Real48.h"

namespace {

using namespace wortwise;

// Every benchmark below walks this whole list once per iteration, so a reported time covers eight
// conversions, and the two sides of a ratio stay comparable only while both loop over the same
// entries.
constexpr const char* kTexts[] = {
    "1.050",  "11.5",     "6.6", "0.000125", "63.4655667765256", "1.04999999999927",
    "2.5E-3", "12345.678"};
constexpr int kCount = sizeof(kTexts) / sizeof(kTexts[0]);

// The texts are parsed once, on the first call, by the initialiser of a function-local static;
// later calls only check that it has run and read the array. The index must lie in 0 to kCount -
// 1, as nothing checks it.
long double Values(int i) {
  static long double values[kCount];
  static bool ready = [] {
    for (int j = 0; j < kCount; ++j) values[j] = std::strtold(kTexts[j], nullptr);
    return true;
  }();
  (void)ready;
  return values[i];
}

void BM_TextToExtended(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* t : kTexts) benchmark::DoNotOptimize(TextToExtended(t));
  }
}
BENCHMARK(BM_TextToExtended);

void BM_strtold(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* t : kTexts) benchmark::DoNotOptimize(std::strtold(t, nullptr));
  }
}
BENCHMARK(BM_strtold);

void BM_ExtendedToText(benchmark::State& state) {
  char buffer[kExtendedTextMax];
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      benchmark::DoNotOptimize(ExtendedToText(Values(i), buffer));
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(BM_ExtendedToText);

void BM_snprintf(benchmark::State& state) {
  // The longest "%.15Lg" result for a finite x87 extended value has 23 characters, as in
  // -1.23456789012345e-4932, so 64 bytes leave ample room.
  char buffer[64];
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15Lg", Values(i)));
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(BM_snprintf);

void BM_Narrow(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(Real48(Values(i)));
  }
}
BENCHMARK(BM_Narrow);

void BM_Widen(benchmark::State& state) {
  Real48 narrowed[kCount];
  // Narrowing happens before the timed loop, so that only the widening back is measured.
  for (int i = 0; i < kCount; ++i) narrowed[i] = Real48(Values(i));
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      benchmark::DoNotOptimize(static_cast<long double>(Extended(narrowed[i])));
    }
  }
}
BENCHMARK(BM_Widen);

// What narrowing and widening are weighed against: one extended multiply per figure.
void BM_Multiply(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      long double v = Values(i);
      // Passing the variable itself makes the compiler assume its value may have changed, so the
      // product below cannot be worked out in advance.
      benchmark::DoNotOptimize(v);
      benchmark::DoNotOptimize(v * 1.0000001L);
    }
  }
}
BENCHMARK(BM_Multiply);

}  // namespace

int main(int argc, char** argv) {
  // These strings must match the function names registered with BENCHMARK, so renaming a benchmark
  // means changing its pair here too.
  return wortwise::bench::RunWithRatios(argc, argv,
                                        {{"BM_TextToExtended", "BM_strtold", 0.5},
                                         {"BM_ExtendedToText", "BM_snprintf", 0.25},
                                         {"BM_Narrow", "BM_Multiply", 0},
                                         {"BM_Widen", "BM_Multiply", 0}});
}
