#pragma once

#include <map>
#include <string>
#include <vector>

namespace wortwise::testing {

// One box the main window remembers between runs, as its persistence component reads the item
// line that names it. Tests and benchmarks take the boxes from the window's own list
// (RememberedItemLines), so that they follow it; tests/persist/IniOutTest.cpp holds the one
// written-out table that list is checked against.
struct RememberedItem {
  std::string box;           // the component, "EditOG"
  std::string default_text;  // what a first run restores
  std::string key;           // the key path below the user's root
  std::string name;          // the value name
};

// The window's remembered boxes, in the order of its items.
const std::vector<RememberedItem>& RememberedItems();

// A text for each of a set of boxes, by box name.
using BoxTexts = std::map<std::string, std::string>;

}  // namespace wortwise::testing
