// .reg files as anybody may write them, read by wortwise-reg's importer. A file is refused with a
// line number and a reason, or gives changes in file order whose key names read back as
// themselves and hold no zero (the store would end them there). What the exporter writes for
// those changes imports as the same changes. (What the changes do to a store is reg_store's
// part: the store's sessions cost a hundred parses.) Files are read without a code page, as most
// are, or in a code page as `import -cp` asks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "registry/Registry.h"
#include "tools/wortwise-reg/text/Encodings.h"
#include "tools/wortwise-reg/text/Names.h"
#include "tools/wortwise-reg/text/RegFile.h"

namespace {

using namespace wortwise;
using namespace wortwise::reg;
using fuzz::Fail;
using fuzz::Require;

bool IsUtf8(std::string_view text) { return Utf16LeToUtf8(Utf8ToUtf16Le(text)) == text; }

bool IsTextType(RegistryType type) {
  return type == RegistryType::String || type == RegistryType::ExpandString ||
         type == RegistryType::MultiString;
}

bool SameChange(const RegChange& a, const RegChange& b) {
  return a.kind == b.kind && a.key.root == b.key.root && a.key.path == b.key.path &&
         a.value == b.value;
}

std::string Describe(const RegChange& change) {
  return std::to_string(static_cast<int>(change.kind)) + " " + change.key.Full() + " " +
         change.value.name + "=" + change.value.data;
}

// The changes the exporter can write: keys and the values set in them.
void RequireExportReadsBack(const std::vector<RegChange>& changes) {
  std::vector<ExportedKey> keys;
  std::vector<RegChange> expected;
  for (const RegChange& change : changes) {
    if (change.kind == RegChange::Kind::OpenKey) {
      keys.push_back({change.key.Full(), {}});
      expected.push_back(change);
    } else if (change.kind == RegChange::Kind::SetValue) {
      // A version 5 file carries text types in UTF-16; bytes that are no UTF-8 have no form there.
      if (IsTextType(change.value.type) && !IsUtf8(change.value.data)) return;
      if (keys.empty()) Fail("a value follows a key", change.value.name);
      keys.back().values.push_back(change.value);
      expected.push_back(change);
    }
  }
  const std::string file = FormatRegFile(keys);
  std::vector<RegChange> again;
  try {
    again = ParseRegFile(file);
  } catch (const RegParseError& e) {
    Fail("an exported file imports", e.message + "\n" + file);
  }
  Require(again.size() == expected.size(), "an exported file gives as many changes", file);
  for (std::size_t i = 0; i < again.size(); ++i) {
    Require(SameChange(again[i], expected[i]), "an exported change imports as itself",
            Describe(expected[i]) + " became " + Describe(again[i]));
  }
}

// The code pages `import -cp` is given: one of a byte a character, and one whose characters of
// two bytes may end in a byte that is an ASCII character's.
std::optional<CodePage> g_cyrillic;
std::optional<CodePage> g_chinese;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_cyrillic = CodePage::Named("CP1251");
  g_chinese = CodePage::Named("GBK");
  if (!g_cyrillic || !g_chinese) Fail("the system converts CP1251 and GBK");
  return 0;
}

// The input's length picks how the file is read: as the tool reads a file without -cp, or in
// one of the two code pages.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const std::optional<CodePage> kNone;
  const std::optional<CodePage>& code_page = size % 4 == 2   ? g_cyrillic
                                             : size % 4 == 3 ? g_chinese
                                                             : kNone;
  std::vector<RegChange> changes;
  try {
    changes = ParseRegFile(bytes, code_page);
  } catch (const RegParseError& e) {
    Require(e.line >= 1 && static_cast<std::size_t>(e.line) <= size + 1,
            "a refusal names a line of the file", e.message);
    Require(!e.message.empty(), "a refusal says why");
    return 0;
  }
  int previous_line = 0;
  for (const RegChange& change : changes) {
    Require(change.line > previous_line, "changes come in file order", Describe(change));
    previous_line = change.line;
    // A name with a zero would name another key or value in the store.
    Require(change.key.path.find('\0') == std::string::npos, "a key name holds no zero",
            change.key.Full());
    Require(change.value.name.find('\0') == std::string::npos, "a value name holds no zero",
            change.value.name);
    if (change.kind == RegChange::Kind::OpenKey || change.kind == RegChange::Kind::DeleteKey) {
      const std::optional<KeyName> again = ParseKeyName(change.key.Full());
      Require(again && again->root == change.key.root && again->path == change.key.path,
              "a key name reads back as itself", change.key.Full());
      Require(change.kind == RegChange::Kind::OpenKey || !change.key.path.empty(),
              "a root is never deleted", change.key.Full());
    }
  }
  RequireExportReadsBack(changes);
  return 0;
}
