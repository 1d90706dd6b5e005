// wortwise.exe read the way a Windows screen reader reads it: from another process, through
// oleacc's IAccessible objects for the program's windows (the system's proxies of the standard
// controls), with the store emptied first so that the window shows its first-run figures.

// windows.h before the headers that build on it.
// clang-format off
#include <windows.h>
#include <oleacc.h>
// clang-format on

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "controls/Application.h"
#include "tests/win32/ProgramDriver.h"
#include "tests/win32/WindowTestSupport.h"

namespace wortwise {
namespace {

using testing::TextOf;
using testing::TProgram;
using testing::WaitFor;

// IAccessible's id, here rather than from a library: see tests/win32/CMakeLists.txt.
constexpr IID kAccessibleId = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// What a screen reader gets for a window's client object.
struct TAccessibleRead {
  bool found = false;
  std::string name, description, value;
  long role = 0;
  long state = 0;
};

std::string Utf8(BSTR text) {
  if (text == nullptr) return {};
  const int length = int(SysStringLen(text));
  std::string out(
      std::size_t(WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr)),
      '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), int(out.size()), nullptr, nullptr);
  SysFreeString(text);
  return out;
}

TAccessibleRead ReadAccessible(HWND hwnd) {
  TAccessibleRead read;
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(hwnd, DWORD(OBJID_CLIENT), kAccessibleId,
                                        reinterpret_cast<void**>(&object))) ||
      object == nullptr) {
    return read;
  }
  read.found = true;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if (object->get_accName(self, &text) == S_OK) read.name = Utf8(text);
  text = nullptr;
  if (object->get_accDescription(self, &text) == S_OK) read.description = Utf8(text);
  text = nullptr;
  if (object->get_accValue(self, &text) == S_OK) read.value = Utf8(text);
  VARIANT answer;
  VariantInit(&answer);
  if (object->get_accRole(self, &answer) == S_OK && answer.vt == VT_I4) read.role = answer.lVal;
  VariantClear(&answer);
  if (object->get_accState(self, &answer) == S_OK && answer.vt == VT_I4) read.state = answer.lVal;
  VariantClear(&answer);
  object->Release();
  return read;
}

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    SetErrorDisplay([](const std::string&, const std::string&) {});
    testing::RunCommand("reg.exe delete \"HKCU\\Software\\Quorvik\\Wortwise\" /f");
    model_ = std::make_unique<TFormWortwiseMain>(nullptr);
    ASSERT_TRUE(program_.Started()) << testing::ProgramPath();
    window_ = program_.Window();
    ASSERT_NE(window_, nullptr);
    for (int i = 0; i < model_->ComponentCount(); ++i) {
      if (auto* edit = dynamic_cast<TEdit*>(model_->Component(i))) {
        boxes_[edit] = program_.Box(edit->Name().c_str());
        ASSERT_NE(boxes_[edit], nullptr) << edit->Name();
      }
    }
    // The boxes' names come after the first frame: a reader that starts with the window waits
    // for them as for any window still being made.
    ASSERT_TRUE(WaitFor([&] {
      for (const auto& [edit, hwnd] : boxes_) {
        if (ReadAccessible(hwnd).name.empty()) return false;
      }
      return true;
    })) << "not every box got its name";
  }
  void TearDown() override {
    PostMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program_.Ended());
    CoUninitialize();
  }

  std::unique_ptr<TFormWortwiseMain> model_;  // the layout, for what each box is
  TProgram program_;
  HWND window_ = nullptr;
  std::map<TEdit*, HWND> boxes_;
};

TEST_F(AccessibilityTest, EveryBoxIsReadWithItsNameUnitFigureAndState) {
  EXPECT_EQ(boxes_.size(), 29u);
  std::set<std::string> names;
  for (const auto& [edit, hwnd] : boxes_) {
    SCOPED_TRACE(edit->Name());
    const TAccessibleRead read = ReadAccessible(hwnd);
    ASSERT_TRUE(read.found);
    EXPECT_EQ(read.role, ROLE_SYSTEM_TEXT);
    EXPECT_FALSE(read.name.empty());
    EXPECT_TRUE(names.insert(read.name).second) << "named as another box: " << read.name;
    // Named as the Qt window names it, and the unit said with it, whichever of the two says it.
    const std::string what(HintName(edit->Hint())), unit(HintUnit(edit->Hint()));
    ASSERT_FALSE(unit.empty()) << edit->Hint();
    EXPECT_EQ(read.name.substr(0, what.size()), what);
    EXPECT_NE((read.name + " " + read.description).find(unit), std::string::npos)
        << read.name << " / " << read.description;
    EXPECT_FALSE(read.value.empty());
    EXPECT_EQ(read.value, TextOf(hwnd));
    EXPECT_EQ((read.state & STATE_SYSTEM_READONLY) != 0, edit->ReadOnly());
  }
  for (int i = 0; i < model_->ComponentCount(); ++i) {
    if (auto* box = dynamic_cast<TGroupBox*>(model_->Component(i))) {
      SCOPED_TRACE(box->Name());
      const TAccessibleRead read = ReadAccessible(program_.Box(box->Name().c_str()));
      ASSERT_TRUE(read.found);
      EXPECT_EQ(read.name, box->Caption());
    }
  }
  const TAccessibleRead main = ReadAccessible(window_);
  ASSERT_TRUE(main.found);
  EXPECT_EQ(main.name, model_->Caption());
}

// A figure typed into an input box gives its results new figures, which the program assigns;
// the reader reads each new figure, not the one the box showed before.
TEST_F(AccessibilityTest, AResultIsReadWithTheFigureItWasGiven) {
  const char* const results[] = {"EditExtractWeight", "EditEfficiency"};
  std::map<std::string, std::string> before;
  for (const char* name : results) before[name] = ReadAccessible(program_.Box(name)).value;
  program_.TypeOver("EditVol", "13");
  for (const char* name : results) {
    SCOPED_TRACE(name);
    HWND hwnd = program_.Box(name);
    EXPECT_TRUE(WaitFor([&] { return TextOf(hwnd) != before[name]; }));
    const std::string value = ReadAccessible(hwnd).value;
    EXPECT_NE(value, before[name]);
    EXPECT_EQ(value, TextOf(hwnd));
  }
}

}  // namespace
}  // namespace wortwise
