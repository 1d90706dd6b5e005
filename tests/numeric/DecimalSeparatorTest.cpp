#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "numeric/DecimalSeparator.h"

namespace wortwise {
namespace {

namespace fs = std::filesystem;

class LocaleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("wortwise-locale-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& body) {
    const fs::path p = dir_ / name;
    std::ofstream(p) << body;
    return p.string();
  }
  fs::path dir_;
};

// Whether the machine has a locale with a decimal comma generated.
const char* CommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
    if (DecimalSeparatorOfLocale(name) == ',') return name;
  }
  return nullptr;
}

// LC_ALL, then LC_NUMERIC, then LANG, as POSIX orders them; an empty one is unset.
TEST_F(LocaleFiles, ThePosixOrderDecides) {
  const char* comma = CommaLocale();
  if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma is generated here";
  const std::string c = std::string(comma);
  const struct {
    std::string body;
    char expected;
  } cases[] = {
      {"LANG=C.UTF-8\nLC_NUMERIC=\"" + c + "\"\n", ','},
      {"# system default\nLANG=" + c + "\n", ','},
      {"LANG=C.UTF-8\nLC_ALL=" + c + "\n", ','},
      {"export LC_ALL='" + c + "'\nLANG=C.UTF-8\nLC_NUMERIC=C.UTF-8\n", ','},
      {"LC_ALL=C.UTF-8\nLC_NUMERIC=" + c + "\nLANG=" + c + "\n", '.'},
      {"LC_ALL=\nLC_NUMERIC=" + c + "\nLANG=C.UTF-8\n", ','},
      // Blanks after the value, and a line end written on Windows.
      {"LANG=\"" + c + "\" \t\r\n", ','},
  };
  for (const auto& [body, expected] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(DecimalSeparatorFromLocaleFiles({Write("locale", body)}), expected);
  }
}

TEST_F(LocaleFiles, FallsBackToPoint) {
  const std::string c_locale = Write("c", "LANG=C.UTF-8\n");
  const std::string unknown = Write("unknown", "LANG=xx_NOWHERE.UTF-8\n");
  const std::string empty = Write("empty", "# nothing set\n");
  EXPECT_EQ(DecimalSeparatorFromLocaleFiles({c_locale}), '.');
  EXPECT_EQ(DecimalSeparatorFromLocaleFiles({unknown}), '.');
  EXPECT_EQ(DecimalSeparatorFromLocaleFiles({empty}), '.');
  EXPECT_EQ(DecimalSeparatorFromLocaleFiles({(dir_ / "missing").string()}), '.');
  // The first file that names a locale decides; an empty one is passed over.
  EXPECT_EQ(DecimalSeparatorFromLocaleFiles({empty, c_locale}), '.');
}

#ifndef _WIN32
TEST_F(LocaleFiles, IgnoresTheUsersOwnLocale) {
  // The process locale is the user's; the separator comes from the system's.
  const char* comma = CommaLocale();
  if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma is generated here";
  const std::string system_comma = Write("comma", std::string("LANG=") + comma + "\n");
  const std::string system_point = Write("point", "LANG=C.UTF-8\n");

  std::setlocale(LC_ALL, "C");
  SetDecimalSeparator('.');
  ReadDecimalSeparatorFrom({system_comma});
  EXPECT_EQ(DecimalSeparator(), ',');

  std::setlocale(LC_ALL, comma);
  ReadDecimalSeparatorFrom({system_point});
  EXPECT_EQ(DecimalSeparator(), '.');

  std::setlocale(LC_ALL, "C");
  SetDecimalSeparator('.');
}
#endif

#ifdef _WIN32
// Under Wine the system locale follows the locale of the Linux process that starts the program.
// CTest runs this test once in a locale with a decimal comma and once in C, telling it what to
// expect (tests/numeric/CMakeLists.txt); elsewhere it has nothing to compare with.
TEST(DecimalSeparator, ComesFromTheSystemLocale) {
  const char* expected = std::getenv("WORTWISE_EXPECTED_DECIMAL_SEPARATOR");
  if (expected == nullptr || expected[0] == '\0') {
    GTEST_SKIP() << "run by CTest with a chosen system locale";
  }
  SetDecimalSeparator('?');
  ReadDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), expected[0]);
  SetDecimalSeparator('.');
}
#endif

}  // namespace
}  // namespace wortwise
