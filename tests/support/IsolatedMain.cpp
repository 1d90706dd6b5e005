// The main() of every test program: the tests run against a store of their own, so that
// nothing a test saves reaches the user's remembered figures and nothing the user has stored
// changes a test. On Linux that is a fresh configuration folder; on Windows, where the store is
// the registry, fresh keys in place of the registry roots.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <exception>

#include "tests/support/ScratchRegistry.h"
#else
#include <stdlib.h>

#include <filesystem>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  try {
    wortwise::testing::ScratchRegistry registry;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
#else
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
#endif
}
