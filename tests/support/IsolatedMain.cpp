// The main() of every test program: the tests run against a configuration
// folder of their own, so that nothing a test saves reaches the user's
// remembered figures and nothing the user has stored changes a test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  char folder[] = "/tmp/wortwise-test-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  ::setenv("XDG_CONFIG_HOME", folder, 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}
