// Prints the boxes the main window remembers, one a line: "key path<TAB>value name", in the order
// of its items. For the scripts that test the built programs (tests/registry/store-campaign.sh),
// so that they follow the window's own list too.

#include <cstdio>

#include "tests/support/RememberedItems.h"

int main() {
  for (const wortwise::testing::RememberedItem& item : wortwise::testing::RememberedItems()) {
    std::printf("%s\t%s\n", item.key.c_str(), item.name.c_str());
  }
  return 0;
}
