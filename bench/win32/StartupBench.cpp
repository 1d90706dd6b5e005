// Start-up of the Windows program (wortwise.exe) against a bare Win32 window with as many
// controls (win32_bare.exe), both under Wine in one throw-away Wine prefix on a private Xvfb
// display, measured in the same run:
//  - the time from starting the process to the first frame of its window: the first moment its
//    pixels show the finished window, as they are once it has settled (a caret aside);
//  - the time to the first painted pixels, a window no longer blank, which under Wine is often a
//    frame caught halfway: parts still black, or the backgrounds without their text;
//  - the resident memory of the process once the window is up and the program idle.
// Prints the medians and their ratios in the form the other suites use, and for the time also
// the ratio of the fastest runs.
//
//   win32_startup_bench WINE64 WINESERVER wortwise.exe win32_bare.exe
//
// This program runs on Linux; it starts the two Windows programs through Wine.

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

// Runs of each program; the medians are reported. Odd, so a median is a run;
// this many, because under Wine on a shared machine single starts scatter by
// a third and more.
constexpr int kRuns = 21;
// A window has settled once its pixels have not changed for this long (a
// blinking caret aside); its memory is read then, when start-up work queued
// behind the first paint is done.
constexpr auto kSettle = std::chrono::milliseconds(500);
// A window that changes more often than this before settling never settles:
// the pictures kept until then are bounded.
constexpr std::size_t kMaxFrames = 200;
// Wine takes its time for a first start; only a hang reaches this.
constexpr auto kTimeout = std::chrono::seconds(60);
// A blank window is one colour; a painted one has text, frames and fills,
// and far more than this many colours once the text is smoothed.
// Under Wine with its bitmap fonts, unsmoothed, a painted window shows fewer colours than
// with smoothed text, but never one: face, text, the white of the boxes, their edges.
constexpr std::size_t kPaintedColours = 4;

constexpr double kGoal = 1.1;

// What a failure must still take down: the X server, the Wine server and the prefix.
void (*g_cleanup)() = nullptr;

}  // namespace

// How this benchmark fails.
[[noreturn]] void wortwise::bench::Fail(const std::string& what) {
  std::fprintf(stderr, "win32_startup_bench: %s\n", what.c_str());
  if (g_cleanup != nullptr) g_cleanup();
  std::exit(1);
}

namespace {

using namespace wortwise::bench;

struct TWine {
  std::string loader, server;
  std::vector<std::string> env;
};

// Runs a Wine command to its end.
void RunWine(const TWine& wine, const std::vector<std::string>& args) {
  std::vector<std::string> all = {wine.loader};
  all.insert(all.end(), args.begin(), args.end());
  const pid_t pid = Spawn(all, wine.env);
  int status = 0;
  waitpid(pid, &status, 0);
}

struct TStart {
  double first_frame_ns;   // to the finished window
  double first_pixels_ns;  // to the first painted pixels
  long resident_kib;
};

std::size_t Colours(const TFrame& frame) {
  std::unordered_set<std::uint32_t> colours;
  for (std::uint32_t pixel : frame.pixels) {
    colours.insert(pixel);
    if (colours.size() >= kPaintedColours) break;
  }
  return colours.size();
}

// Watches the window from its mapping until it has settled, keeping each
// picture that differs from the one before; the first frame is the earliest
// picture from which on the window shows what it settles to.
TStart Measure(TWatcher& watcher, const TWine& wine, const std::string& program) {
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn({wine.loader, program}, wine.env);
  const Clock::time_point deadline = start + kTimeout;
  const std::optional<xcb_window_t> window = watcher.NextMapped(deadline);
  if (!window) Fail(program + " showed no window");
  std::vector<std::pair<Clock::time_point, TFrame>> frames;
  std::optional<Clock::time_point> first_pixels;
  Clock::time_point last_change = start;
  while (!first_pixels || Clock::now() - last_change < kSettle) {
    if (Clock::now() > deadline) Fail(program + " never painted its window");
    std::optional<TFrame> frame = watcher.Capture(*window);
    const Clock::time_point seen = Clock::now();
    if (frame && (frames.empty() || frame->pixels != frames.back().second.pixels)) {
      if (!first_pixels && Colours(*frame) >= kPaintedColours) first_pixels = seen;
      if (frames.empty() || !SameButForCaret(*frame, frames.back().second)) last_change = seen;
      frames.emplace_back(seen, std::move(*frame));
      if (frames.size() > kMaxFrames) Fail(program + "'s window never settled");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::size_t first = frames.size() - 1;
  while (first > 0 && SameButForCaret(frames[first - 1].second, frames.back().second)) --first;
  const auto since_start = [&](Clock::time_point t) {
    return std::chrono::duration<double, std::nano>(t - start).count();
  };
  const TStart sample{since_start(frames[first].first), since_start(*first_pixels),
                      ResidentKiB(pid)};
  Stop(pid);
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

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: win32_startup_bench WINE64 WINESERVER wortwise.exe bare.exe\n");
    return 2;
  }
  static TXvfb xvfb;
  static char prefix[] = "/tmp/wortwise-bench-wine-XXXXXX";
  if (mkdtemp(prefix) == nullptr) Fail("mkdtemp");
  static const TWine wine{
      argv[1],
      argv[2],
      {"DISPLAY=" + xvfb.Display(), std::string("WINEPREFIX=") + prefix, "WINEDEBUG=-all",
       "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d"}};
  // Static, so that exit() in Fail takes the X server down with them.
  g_cleanup = [] {
    g_cleanup = nullptr;  // a failure while cleaning up ends here
    const pid_t killer = Spawn({wine.server, "-k"}, wine.env);
    waitpid(killer, nullptr, 0);
    std::filesystem::remove_all(prefix);
  };
  // The server stays up between the runs (-p), as it does on a desktop where other Windows
  // programs run; the prefix is made once.
  const pid_t server = Spawn({wine.server, "-p"}, wine.env);
  waitpid(server, nullptr, 0);
  RunWine(wine, {"wineboot", "--init"});
  // Wine's own fonts, where Debian's Wine does not look for them (see mk/windows.mk).
  for (const auto& font : std::filesystem::directory_iterator("/usr/share/wine/fonts")) {
    std::error_code ignored;
    std::filesystem::create_symlink(
        font.path(),
        std::filesystem::path(prefix) / "drive_c/windows/Fonts" / font.path().filename(), ignored);
  }
  TWatcher watcher(xvfb.Display());
  watcher.ParkPointer();

  // One unmeasured start of each first, so that both find their files in the page cache.
  Measure(watcher, wine, argv[3]);
  Measure(watcher, wine, argv[4]);

  std::vector<double> time_program, time_bare, pixels_program, pixels_bare;
  std::vector<long> memory_program, memory_bare;
  for (int run = 0; run < kRuns; ++run) {
    const TStart p = Measure(watcher, wine, argv[3]);
    const TStart b = Measure(watcher, wine, argv[4]);
    time_program.push_back(p.first_frame_ns);
    time_bare.push_back(b.first_frame_ns);
    pixels_program.push_back(p.first_pixels_ns);
    pixels_bare.push_back(b.first_pixels_ns);
    memory_program.push_back(p.resident_kib);
    memory_bare.push_back(b.resident_kib);
  }

  g_cleanup();

  std::printf("%d runs each under Wine on Xvfb %s; medians\n", kRuns, xvfb.Display().c_str());
  std::printf("\n%-44s %12s %12s %8s %6s\n", "measured / baseline", "ns", "baseline ns", "ratio",
              "goal");
  PrintRatio("wortwise.exe start to first frame / bare", Median(time_program), Median(time_bare));
  // The fastest runs, which other work on the machine disturbed least.
  PrintRatio("fastest start to first frame / bare",
             *std::min_element(time_program.begin(), time_program.end()),
             *std::min_element(time_bare.begin(), time_bare.end()));
  PrintRatio("start to first painted pixels / bare", Median(pixels_program), Median(pixels_bare));
  std::printf("\n%-44s %12s %12s %8s %6s\n", "measured / baseline", "KiB", "baseline KiB", "ratio",
              "goal");
  PrintRatio("wortwise.exe resident when idle / bare", double(Median(memory_program)),
             double(Median(memory_bare)));
  return 0;
}
