// wortwise.exe itself, started as a user starts it: typed into through window
// messages, closed or ended with the session, and started again. What it
// remembers is read with Windows' own reg tool from the registry of the
// (throw-away) Wine prefix, where the program keeps it.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/win32/ProgramDriver.h"
#include "tests/win32/WindowTestSupport.h"

namespace wortwise {
namespace {

using testing::ProgramPath;
using testing::RunCommand;
using testing::ShownBox;
using testing::TextOf;
using testing::TProgram;

// The text reg.exe reports for a value, or "" when there is none.
std::string RegQuery(const std::string& key, const std::string& value) {
  // The value's line looks like "    OG    REG_SZ    1.055": the text runs from the first
  // non-space after the marker to the line end, so spaces inside it are kept. A value of another
  // type returns the whole output, which then shows in the failed comparison.
  std::string output;
  if (RunCommand(
          "reg.exe query \"HKCU\\Software\\Quorvik\\Wortwise\\" + key + "\" /v \"" + value + "\"",
          &output) != 0) {
    return "";
  }
  const std::string marker = "REG_SZ";
  const std::size_t at = output.find(marker);
  if (at == std::string::npos) return "(not a text: " + output + ")";
  std::size_t start = output.find_first_not_of(' ', at + marker.size());
  std::size_t end = output.find_first_of("\r\n", start);
  return start == std::string::npos ? "" : output.substr(start, end - start);
}

enum class Ending { kCloseMessage, kSystemMenu, kEndOfSession, kQuitFromOutside };

// Each case types one value, ends the program in its own way, reads the value from the registry,
// then starts the program again and expects the same text in the box.
TEST(ProgramTest, WhatIsTypedIsRememberedAndComesBackAtTheNextStart) {
  struct Case {
    const char* what;
    const char* box;
    const char* key;
    const char* value;
    const char* typed;
    Ending ending;
    std::vector<std::string> errors_at_next_start;
  };
  const Case cases[] = {
      {"closed by a program", "EditOG", "Wort", "OG", "1.055", Ending::kCloseMessage, {}},
      {"closed from the system menu (Alt+F4)",
       "EditVol",
       "Wort",
       "Volume",
       "13",
       Ending::kSystemMenu,
       {}},
      {"the session ends", "EditGrain2", "Grain", "Grain 2", "35", Ending::kEndOfSession, {}},
      {"the session ends while an error box is up",
       "EditHopQuantity1",
       "Hop Addition 1",
       "Quantity",
       "2x",
       Ending::kEndOfSession,
       // Each further start reports the text until it is mended.
       {"'2x' is not a valid floating point value."}},
      {"another program posts a quit",
       "EditTG",
       "Wort",
       "TG",
       "1.014",
       Ending::kQuitFromOutside,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty store, so a value left by the one before cannot make it pass.
    // The exit code is ignored because the key may not exist yet.
    RunCommand("reg.exe delete \"HKCU\\Software\\Quorvik\\Wortwise\" /f");
    {
      // The block ends the first run's TProgram before the registry is read and the second run
      // starts.
      TProgram program;
      ASSERT_TRUE(program.Started()) << ProgramPath();
      HWND window = program.Window();
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(TextOf(window), "Wortwise                     rev 2.0");
      // For "2x" the error box comes up during the typing and is left open, so the session ends
      // with it still showing.
      program.TypeOver(c.box, c.typed);
      switch (c.ending) {
        case Ending::kCloseMessage:
          // Posting returns at once, so the test does not hang on whatever the program does while
          // closing; Ended() below does the waiting.
          PostMessageA(window, WM_CLOSE, 0, 0);
          break;
        case Ending::kSystemMenu:
          PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
          break;
        case Ending::kEndOfSession:
          EXPECT_EQ(RunCommand("wineboot.exe --end-session"), 0);
          break;
        case Ending::kQuitFromOutside:
          // WM_QUIT ends a message loop without any WM_CLOSE reaching the window, so the text has
          // to be kept without the window being closed first.
          PostMessageA(window, WM_QUIT, 0, 0);
          break;
      }
      EXPECT_TRUE(program.Ended());
    }
    EXPECT_EQ(RegQuery(c.key, c.value), c.typed);

    TProgram next;
    ASSERT_TRUE(next.Started());
    HWND window = next.Window();
    ASSERT_NE(window, nullptr);
    // Finding the box goes through Window() again, so error boxes still open are added to
    // next.shown before the list is compared.
    EXPECT_EQ(TextOf(next.Box(c.box)), c.typed);
    std::vector<std::string> errors;
    for (const ShownBox& box : next.shown) errors.push_back(box.text);
    EXPECT_EQ(errors, c.errors_at_next_start);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(next.Ended());
  }
}

// The program carries its icon in every size, its version and its manifest.
TEST(ProgramTest, TheProgramCarriesItsResources) {
  // Loaded as a data file, the program is mapped for its resources and none of its code runs.
  HMODULE program = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  // Returns a copy of the resource's bytes, or an empty string when it is not there, so a missing
  // resource fails the checks below and is not dereferenced.
  auto resource = [&](LPCSTR name, LPCSTR type) -> std::string {
    HRSRC found = FindResourceA(program, name, type);
    if (found == nullptr) return {};
    const auto* data = static_cast<const char*>(LockResource(LoadResource(program, found)));
    return std::string(data, SizeofResource(program, found));
  };
  const std::string icon_group = resource("MAINICON", reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
  // An icon group starts with three 16-bit fields, the third being the number of images. The size
  // check comes first because byte 4, the low byte of that count, is read next.
  ASSERT_GE(icon_group.size(), 6u);
  EXPECT_EQ(static_cast<unsigned char>(icon_group[4]), 6u);  // 16 to 256 pixels
  // Windows looks for an executable's own manifest under resource id 1, so it is asked for by that
  // number.
  const std::string manifest = resource(MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_MANIFEST));
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
  EXPECT_FALSE(resource(MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_VERSION)).empty());
  FreeLibrary(program);
}

}  // namespace
}  // namespace wortwise
