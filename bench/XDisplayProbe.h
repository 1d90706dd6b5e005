#pragma once
// What the start-up benchmarks share: starting and stopping a program, a private Xvfb display,
// watching it for the first window mapped and for that window's first painted frame, and reading
// a process's resident memory. X11 and Linux only: the Windows program is measured under Wine on
// the same display.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace wortwise::bench {

using Clock = std::chrono::steady_clock;

// Each benchmark says how it fails: a message on stderr, its own cleanup, a non-zero exit.
[[noreturn]] void Fail(const std::string& what);

// Starts a program with its output silenced and `extra_env` over ours.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings(extra_env);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool overridden = std::any_of(extra_env.begin(), extra_env.end(), [&](const auto& x) {
      return x.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (!overridden) env_strings.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) Fail("cannot start " + args[0]);
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A private X server; Xvfb picks a free display number and reports it.
class TXvfb {
 public:
  TXvfb() {
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe");
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp"},
                 {});
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) Fail("Xvfb did not start (is the xvfb package installed?)");
    display_ = ":" + number;
  }
  ~TXvfb() { Stop(pid_); }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// One picture of a window: its pixels as 0xRRGGBB, row by row.
struct TFrame {
  std::uint16_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

// Whether `frame` shows what `settled` shows, a text caret aside: the pixels
// that differ, if any, fit in a box no wider than a caret (which blinks, so
// that a finished window need not show it) and no taller than a line of text.
bool SameButForCaret(const TFrame& frame, const TFrame& settled) {
  constexpr int kCaretWidth = 3, kCaretHeight = 48;
  if (frame.width != settled.width || frame.height != settled.height) return false;
  int left = frame.width, right = -1, top = frame.height, bottom = -1;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const std::size_t i = std::size_t(y) * frame.width + std::size_t(x);
      if (frame.pixels[i] == settled.pixels[i]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 || (right - left < kCaretWidth && bottom - top < kCaretHeight);
}

class TWatcher {
 public:
  explicit TWatcher(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) Fail("cannot connect to " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  ~TWatcher() { xcb_disconnect(connection_); }

  // Puts the mouse pointer in the screen's top left corner, away from where
  // the programs open their windows: a pointer resting on a window would
  // bring up its tooltips, and move its pixels, by chance.
  void ParkPointer() {
    xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, 0, 0);
    xcb_flush(connection_);
  }

  // The window's pixels now; nothing when the window cannot be read.
  std::optional<TFrame> Capture(xcb_window_t window) {
    auto* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (geometry == nullptr) return std::nullopt;
    TFrame frame;
    frame.width = geometry->width;
    frame.height = geometry->height;
    std::free(geometry);
    auto* image = xcb_get_image_reply(connection_,
                                      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                    0, 0, frame.width, frame.height, ~0u),
                                      nullptr);
    if (image == nullptr) return std::nullopt;
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
    const std::size_t count = std::size_t(xcb_get_image_data_length(image)) / 4;
    if (count < std::size_t(frame.width) * frame.height) {
      std::free(image);
      return std::nullopt;
    }
    frame.pixels.resize(std::size_t(frame.width) * frame.height);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = pixels[i] & 0xffffff;
    std::free(image);
    return frame;
  }

  // The next top-level window mapped on the display.
  std::optional<xcb_window_t> NextMapped(Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
          auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
          if (map->event == root_ && !map->override_redirect) return map->window;
        }
      }
      pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
      poll(&p, 1, 1);
    }
    return std::nullopt;
  }

  // Whether the window shows painted content yet: at least `painted_colours` colours, where a
  // blank window has one.
  bool Painted(xcb_window_t window, std::size_t painted_colours) {
    auto* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (geometry == nullptr) return false;
    const uint16_t width = geometry->width, height = geometry->height;
    std::free(geometry);
    auto* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u),
        nullptr);
    if (image == nullptr) return false;
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    const std::size_t count = std::size_t(xcb_get_image_data_length(image)) / 4;
    std::unordered_set<uint32_t> colours;
    for (std::size_t i = 0; i < count && colours.size() < painted_colours; ++i) {
      colours.insert(pixels[i] & 0xffffff);
    }
    std::free(image);
    return colours.size() >= painted_colours;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_;
};

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

struct Sample {
  double first_frame_ns;
  long resident_kib;
};

}  // namespace wortwise::bench
