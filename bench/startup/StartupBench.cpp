// Start-up of the program against a bare Qt window with as many widgets,
// both measured in the same run on a private Xvfb display:
//  - the time from starting the process to the first frame of its window,
//    seen as the window's pixels turning from blank to painted;
//  - the resident memory once the window is up and the program idle.
// Prints the medians and their ratios in the form the other suites use, and
// for the time also the ratio of the fastest runs.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "bench/XDisplayProbe.h"

namespace {

// Runs of each program; the medians are reported. Odd, so a median is a run.
constexpr int kRuns = 11;
// How long a program is left alone after its first frame before its memory
// is read: start-up work queued behind the first paint is done by then.
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr auto kTimeout = std::chrono::seconds(20);
// A blank window is one colour; a painted one has text, frames and fills,
// and far more than this many colours once the text is smoothed.
constexpr std::size_t kPaintedColours = 8;

constexpr double kGoal = 1.2;

}  // namespace

// How this benchmark fails.
[[noreturn]] void wortwise::bench::Fail(const std::string& what) {
  std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
  std::exit(1);
}

namespace {

using namespace wortwise::bench;

Sample Measure(TWatcher& watcher, const std::string& display, const char* program) {
  char config[] = "/tmp/wortwise-bench-XXXXXX";
  if (mkdtemp(config) == nullptr) Fail("mkdtemp");
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn({program}, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                      std::string("XDG_CONFIG_HOME=") + config});
  const Clock::time_point deadline = start + kTimeout;
  const std::optional<xcb_window_t> window = watcher.NextMapped(deadline);
  if (!window) Fail(std::string(program) + " showed no window");
  while (!watcher.Painted(*window, kPaintedColours)) {
    if (Clock::now() > deadline) Fail(std::string(program) + " never painted its window");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const Clock::time_point painted = Clock::now();
  std::this_thread::sleep_for(kSettle);
  const Sample sample{std::chrono::duration<double, std::nano>(painted - start).count(),
                      ResidentKiB(pid)};
  Stop(pid);
  std::filesystem::remove_all(config);
  return sample;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void PrintRatio(const char* name, double measured, double baseline) {
  const double ratio = measured / baseline;
  std::printf("%-44s %12.1f %12.1f %8.3f %6s\n", name, measured, baseline, ratio,
              ratio <= kGoal ? "met" : "MISSED");
}

}  // namespace

int main() {
  TXvfb xvfb;
  TWatcher watcher(xvfb.Display());

  // One unmeasured start of each first, so that both find the libraries
  // and fonts in the page cache.
  Measure(watcher, xvfb.Display(), WORTWISE_PROGRAM);
  Measure(watcher, xvfb.Display(), BARE_PROGRAM);

  std::vector<double> time_program, time_bare;
  std::vector<long> memory_program, memory_bare;
  for (int run = 0; run < kRuns; ++run) {
    const Sample p = Measure(watcher, xvfb.Display(), WORTWISE_PROGRAM);
    const Sample b = Measure(watcher, xvfb.Display(), BARE_PROGRAM);
    time_program.push_back(p.first_frame_ns);
    time_bare.push_back(b.first_frame_ns);
    memory_program.push_back(p.resident_kib);
    memory_bare.push_back(b.resident_kib);
  }

  std::printf("%d runs each on Xvfb %s; medians\n", kRuns, xvfb.Display().c_str());
  std::printf("\n%-44s %12s %12s %8s %6s\n", "measured / baseline", "ns", "baseline ns", "ratio",
              "goal");
  PrintRatio("wortwise start to first frame / bare window", Median(time_program),
             Median(time_bare));
  // The fastest runs, which other work on the machine disturbed least.
  PrintRatio("fastest start to first frame / bare window",
             *std::min_element(time_program.begin(), time_program.end()),
             *std::min_element(time_bare.begin(), time_bare.end()));
  std::printf("\n%-44s %12s %12s %8s %6s\n", "measured / baseline", "KiB", "baseline KiB", "ratio",
              "goal");
  PrintRatio("wortwise resident when idle / bare window", double(Median(memory_program)),
             double(Median(memory_bare)));
  return 0;
}
