#include "tests/support/RememberedItems.h"

#include <string_view>

#include "app/WortwiseForm.h"
#include "persist/Fields.h"

namespace wortwise::testing {

const std::vector<RememberedItem>& RememberedItems() {
  static const std::vector<RememberedItem> items = [] {
    // The fields as TIniOut reads them: separated by ';', blanks trimmed at both ends.
    std::vector<RememberedItem> list;
    for (std::string_view line : RememberedItemLines()) {
      list.push_back({ExtractField(line, 0, ';'), ExtractField(line, 2, ';'),
                      ExtractField(line, 3, ';'), ExtractField(line, 4, ';')});
    }
    return list;
  }();
  return items;
}

}  // namespace wortwise::testing
