// The operations the window's load and save rely on, against a real store file.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "registry/Registry.h"
#include "registry/RegistryStore.h"
#include "tests/support/StoreFixture.h"

#ifndef _WIN32
#include "registry/SqliteStore.h"
#endif

namespace wortwise::testing {
namespace {

using namespace std::string_literals;

// Every test starts with the key Software\Quorvik\Wortwise\Wort holding OG = 1.050, which makes
// five keys with the root. The registry in SetUp is a local object, so its writes are released
// before the test body opens objects of its own. A failed ASSERT in SetUp keeps the body from
// running.
class RegistryTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", true));
    registry.WriteString("OG", "1.050");
  }
};

// One call of OpenKey with its expected result. current_path is compared after failures as well:
// it is then the path of open_first, or empty if nothing was open.
struct OpenCase {
  const char* what;
  const char* open_first;  // a key opened (from the root) before the call, or nullptr
  const char* path;
  bool can_create;
  bool opens;
  const char* current_path;  // after the call
};

// The rows share one store and run in order, so keys made by one row are there for the next ones.
// Each row has its own TRegistry, so no open key carries over. For a relative path the open key is
// the start: with Software\Quorvik open, "Software" means Software\Quorvik\Software, which does
// not exist.
TEST_F(RegistryTest, OpenKeyFollowsThePathRules) {
  const OpenCase cases[] = {
      {"existing key", nullptr, "Software\\Quorvik\\Wortwise\\Wort", false, true,
       "Software\\Quorvik\\Wortwise\\Wort"},
      {"missing key without creation", nullptr, "Software\\Quorvik\\Nope", false, false, ""},
      {"missing key with creation, with keys above it", nullptr, "Software\\New\\Deep\\Er", true,
       true, "Software\\New\\Deep\\Er"},
      {"leading backslash is taken from the root", "Software\\Quorvik",
       "\\Software\\Quorvik\\Wortwise", false, true, "Software\\Quorvik\\Wortwise"},
      {"no backslash is relative to the open key", "Software\\Quorvik", "Wortwise\\Wort", false,
       true, "Software\\Quorvik\\Wortwise\\Wort"},
      {"relative path that only exists from the root", "Software\\Quorvik", "Software", false,
       false, "Software\\Quorvik"},
      {"creation relative to the open key", "Software\\Quorvik", "Other", true, true,
       "Software\\Quorvik\\Other"},
      {"empty path opens the open key itself", "Software\\Quorvik", "", false, true,
       "Software\\Quorvik"},
      {"empty path with creation opens the root", nullptr, "", true, true, ""},
      {"lone backslash is the root", "Software\\Quorvik", "\\", false, true, ""},
      {"names compare without regard to case", nullptr, "SOFTWARE\\quorvik\\WortWise\\WORT", false,
       true, "SOFTWARE\\quorvik\\WortWise\\WORT"},
      {"one trailing backslash is harmless", nullptr, "Software\\Quorvik\\", false, true,
       "Software\\Quorvik"},
      {"empty part in the middle fails", nullptr, "Software\\\\Quorvik", false, false, ""},
      {"empty part in the middle fails with creation too", nullptr, "Software\\\\New", true, false,
       ""},
      {"two leading backslashes fail", nullptr, "\\\\Software", true, false, ""},
      {"failure leaves the open key open", "Software\\Quorvik", "Nope", false, false,
       "Software\\Quorvik"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    TRegistry registry;
    if (c.open_first) {
      ASSERT_TRUE(registry.OpenKey(c.open_first, false));
    }
    EXPECT_EQ(registry.OpenKey(c.path, c.can_create), c.opens);
    EXPECT_EQ(registry.CurrentPath(), c.current_path);
    // An empty CurrentPath can mean the root is open or that nothing is. This check tells them
    // apart: the row that opens the root with an empty path expects a current key, while a failed
    // first open expects none.
    EXPECT_EQ(registry.HasCurrentKey(), c.opens || c.open_first != nullptr);
  }
  // Only the rows that were meant to create something did.
  const Snapshot keys = TakeSnapshot();
  EXPECT_TRUE(keys.count("Software\\New\\Deep\\Er"));
  EXPECT_TRUE(keys.count("Software\\Quorvik\\Other"));
  // Five keys come from SetUp, three from Software\New\Deep\Er and one from Other. A refused path
  // that left some of its upper keys behind would raise the count.
  EXPECT_EQ(keys.size(), 9u) << "the root, Software, Quorvik, Wortwise, Wort, Other, New, Deep, Er";
}

TEST_F(RegistryTest, KeysBeyondTheWindowsLimitsAreRefused) {
  TRegistry registry;
  // The longest name is opened from its parent: the registry's ANSI functions take no more than
  // about 260 characters of path in one call (Wine's refuse "Software\" and 255 more).
  ASSERT_TRUE(registry.OpenKey("Software", true));
  // 255 characters is the longest name accepted. The call moves into the new key, so the next path
  // needs its leading backslash to get back under Software.
  EXPECT_TRUE(registry.OpenKey(std::string(255, 'k'), true));
  EXPECT_FALSE(registry.OpenKey("\\Software\\" + std::string(256, 'k'), true));

  // 512 levels below the root, one level at a time, and not one more.
  std::string deepest = "Software";
  // The refused call left the 255-character key open, so the descent has to start again from
  // Software, which is level 1.
  ASSERT_TRUE(registry.OpenKey("\\Software", false));
  // Each pass opens "d" relative to the key of the pass before. Starting at 2 gives 511 passes,
  // which end at level 512.
  for (int level = 2; level <= 512; ++level) {
    ASSERT_TRUE(registry.OpenKey("d", true)) << "level " << level;
    deepest += "\\d";
  }
  EXPECT_EQ(registry.CurrentPath(), deepest);
  EXPECT_FALSE(registry.OpenKey("d", true)) << "level 513";
  EXPECT_EQ(registry.CurrentPath(), deepest) << "the refusal leaves the open key";
  std::string too_deep = "Other";
  // "Other" is level 1 and the loop adds 512 more, which makes 513. Here the limit is met by a
  // single path and not step by step, so the whole depth has to be known before the first key is
  // made.
  for (int level = 2; level <= 513; ++level) too_deep += "\\x";
  EXPECT_FALSE(registry.OpenKey("\\" + too_deep, true)) << "513 levels in one path";
  EXPECT_FALSE(registry.KeyExists("\\Other")) << "nothing of the refused path was made";
#ifndef _WIN32
  // The SQLite store keeps the limit on its own, for callers other than TRegistry.
  ASSERT_TRUE(registry.Commit());
  // SQLite lets one connection write to a database at a time, so this second store on the same
  // file can only create keys once the registry's writes are committed.
  SqliteStore store(db_);
  std::string path = "Software";
  for (int level = 2; level <= 513; ++level) path += "\\s";
  const RegistryStore::Key root = store.RootKey(RegistryRoot::CurrentUser);
  EXPECT_FALSE(store.CreateKey(root, path).has_value());
  // Cutting two characters takes off the last "\s" and leaves 512 levels, so the same path passes
  // with one level less.
  EXPECT_TRUE(store.CreateKey(root, path.substr(0, path.size() - 2)).has_value());
  // Drops the 512 levels just created, so they never reach the file.
  store.Rollback();
#endif
}

// One stored value and what ReadString makes of it. Data with zero bytes is written with the s
// suffix, because a plain literal would be cut at the first zero when turned into a std::string:
// "\x2a\0\0\0"s has four bytes, without the suffix it would have one.
struct ReadCase {
  const char* what;
  RegistryType type;
  std::string data;
  std::optional<std::string> text;  // nothing: raises
};

// The size counts before the type: a DWord with no data reads as empty text, while one of four
// bytes raises. After that only String and ExpandString pass, and their text is cut at the first
// zero byte, so "ab\0cd" gives "ab".
TEST_F(RegistryTest, ReadStringFollowsTheSizeAndTypeRules) {
  const ReadCase cases[] = {
      {"text", RegistryType::String, "1.050", "1.050"},
      {"empty text", RegistryType::String, "", ""},
      {"no data: empty without looking at the type", RegistryType::DWord, "", ""},
      {"no data of binary type", RegistryType::Binary, "", ""},
      {"expandable text comes back unexpanded", RegistryType::ExpandString, "%HOME%\\brew",
       "%HOME%\\brew"},
      {"text ends at the first zero byte", RegistryType::String, "ab\0cd"s, "ab"},
      {"terminating zero written by another program", RegistryType::String, "1.010\0"s, "1.010"},
      {"text with only a zero byte", RegistryType::ExpandString, "\0"s, ""},
      {"a number value is not text", RegistryType::DWord, "\x2a\0\0\0"s, std::nullopt},
      {"binary is not text", RegistryType::Binary, "abc", std::nullopt},
      {"multi-string is not text", RegistryType::MultiString, "a\0b\0\0"s, std::nullopt},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
    // All rows write the same value name, so each one also replaces the type and data left by the
    // row before.
    registry.WriteValue("Value", c.type, c.data);
    EXPECT_TRUE(registry.ValueExists("Value"));
    if (c.text) {
      EXPECT_EQ(registry.ReadString("Value"), *c.text);
    } else {
      try {
        registry.ReadString("Value");
        ADD_FAILURE() << "no exception";
      } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'Value'");
      }
    }
  }
}

// ReadString gives the same empty text for a closed key, a missing value and a value that is
// really empty. A caller that must tell these apart has to ask ValueExists, which is false with no
// key open.
TEST_F(RegistryTest, MissingValuesAndClosedKeysReadAsNothing) {
  TRegistry registry;
  EXPECT_FALSE(registry.ValueExists("OG")) << "no key open";
  EXPECT_EQ(registry.ReadString("OG"), "");
  ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
  EXPECT_FALSE(registry.ValueExists("TG"));
  EXPECT_EQ(registry.ReadString("TG"), "");
  EXPECT_TRUE(registry.ValueExists("og"));
  EXPECT_EQ(registry.ReadString("og"), "1.050");
}

TEST_F(RegistryTest, WriteStringStoresTheTextAloneAndReplacesAnyType) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
    registry.WriteValue("Volume", RegistryType::DWord, "\x05\0\0\0"s);
    // Written in another case, the name still finds the DWord above, so the type changes to String
    // with the data and no second value appears.
    registry.WriteString("VOLUME", "23");
    registry.WriteString("TG", "");
  }
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
  EXPECT_EQ(registry.ReadValue("volume"), (RegistryValue{"Volume", RegistryType::String, "23"}))
      << "the value keeps its first spelling and has no terminating zero";
  EXPECT_EQ(registry.ReadValue("TG"), (RegistryValue{"TG", RegistryType::String, ""}));
  // The three are OG from SetUp, Volume and TG. A separate entry for VOLUME would make four, and
  // an empty text dropped as if it were no value would make two.
  EXPECT_EQ(registry.Values().size(), 3u);
}

// With no key open a read gives empty text, but a write raises, so the caller learns that nothing
// was stored. The message carries the value's name.
TEST_F(RegistryTest, WritingWithoutAnOpenKeyRaises) {
  TRegistry registry;
  try {
    registry.WriteString("Boil Time", "60");
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'Boil Time'");
  }
}

TEST_F(RegistryTest, KeysKeepTheirFirstSpelling) {
  {
    TRegistry registry;
    // The first three names exist from SetUp in other spellings and are reused as they are; only
    // Grain is new. The object is released at the end of the block, before the names are read
    // back.
    ASSERT_TRUE(registry.OpenKey("SOFTWARE\\QUORVIK\\wortwise\\Grain", true));
  }
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\", false));
  EXPECT_EQ(registry.SubKeyNames(), std::vector<std::string>{"Software"});
  ASSERT_TRUE(registry.OpenKey("software\\quorvik\\wortwise", false));
  // Grain comes first although Wort was created earlier, so the names are not listed in order of
  // creation.
  EXPECT_EQ(registry.SubKeyNames(), (std::vector<std::string>{"Grain", "Wort"}));
}

TEST_F(RegistryTest, NamesAndPathsEndAtTheirFirstZeroByte) {
  {
    TRegistry registry;
    // The s suffix keeps the text behind the zero byte in the argument, so it is TRegistry that
    // has to cut it. What remains is the existing key Wort, which is why the call succeeds without
    // creation.
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort\0\\Other"s, false));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Quorvik\\Wortwise\\Wort");
    registry.WriteString("TG\0first"s, "1.010");
    // Both names shorten to TG, so the second write replaces the first and one value with 1.012 is
    // left.
    registry.WriteString("TG\0second"s, "1.012");
  }
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
  EXPECT_EQ(registry.Values(), (std::vector<RegistryValue>{{"OG", RegistryType::String, "1.050"},
                                                           {"TG", RegistryType::String, "1.012"}}));
}

TEST_F(RegistryTest, EachRootHoldsItsOwnKeys) {
  TRegistry registry;
  EXPECT_EQ(registry.RootKey(), RegistryRoot::CurrentUser);
  ASSERT_TRUE(registry.OpenKey("Software\\Quorvik", false));
  registry.SetRootKey(RegistryRoot::CurrentUser);
  EXPECT_EQ(registry.CurrentPath(), "Software\\Quorvik") << "the same root keeps the key open";
  // From here the same path means a different key: it is missing under LocalMachine until it is
  // created there, although SetUp made it under CurrentUser.
  registry.SetRootKey(RegistryRoot::LocalMachine);
  EXPECT_FALSE(registry.HasCurrentKey()) << "another root closes it";
  EXPECT_FALSE(registry.OpenKey("Software\\Quorvik", false));
  ASSERT_TRUE(registry.OpenKey("Software\\Quorvik", true));
  registry.WriteString("Where", "machine");
  // Changing the root closes the key again, so the path must be opened anew before the check that
  // Where did not reach this root.
  registry.SetRootKey(RegistryRoot::CurrentUser);
  ASSERT_TRUE(registry.OpenKey("Software\\Quorvik", false));
  EXPECT_FALSE(registry.ValueExists("Where"));
}

TEST_F(RegistryTest, WritesBecomeVisibleTogetherWhenTheObjectIsReleased) {
  // Held by pointer so that the test can release it halfway and look at the store before and
  // after.
  auto writer = std::make_unique<TRegistry>();
  ASSERT_TRUE(writer->OpenKey("Software\\Quorvik\\Wortwise\\Wort", true));
  writer->WriteString("OG", "1.077");
  writer->WriteString("TG", "1.012");
  // Until then another reader still sees the old figures, where the store can keep them back.
  EXPECT_EQ(LoadAll().at("EditOG"), kWritesWaitForRelease ? "1.050" : "1.077");
  EXPECT_EQ(LoadAll().at("EditTG"), kWritesWaitForRelease ? "<missing>" : "1.012");
  // No Commit is called: destroying the object is what makes both values visible. Code that reads
  // back its own writes through another object must release the writer first.
  writer.reset();
  EXPECT_EQ(LoadAll().at("EditOG"), "1.077");
  EXPECT_EQ(LoadAll().at("EditTG"), "1.012");
}

TEST_F(RegistryTest, RollbackDropsTheWritesOfThisObjectWhereTheStoreCan) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
    registry.WriteString("OG", "9.999");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Temporary", true));
    // The rollback covers everything this object wrote since it was made, under both keys,
    // including the key Software\Temporary itself. The release that follows has nothing left to
    // store.
    registry.Rollback();
  }
  // The Windows registry wrote both at once and has nothing to drop.
  EXPECT_EQ(LoadAll().at("EditOG"), kWritesWaitForRelease ? "1.050" : "9.999");
  EXPECT_EQ(TakeSnapshot().count("Software\\Temporary"), kWritesWaitForRelease ? 0u : 1u);
}

// Deletions within one object take effect for its own later calls at once: a second delete of the
// same value or key returns false before anything is released.
TEST_F(RegistryTest, DeletingRemovesValuesAndWholeTrees) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Grain\\Deeper", true));
    registry.WriteString("Grain 1", "4.5");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvik\\Wortwise\\Wort", false));
    registry.WriteString("TG", "1.010");
    EXPECT_TRUE(registry.DeleteValue("tg"));
    EXPECT_FALSE(registry.DeleteValue("tg")) << "already gone";
    // Names compare without regard to case: the open key goes whichever spelling deletes it.
    EXPECT_TRUE(registry.DeleteKey("\\SOFTWARE\\quorvik\\wortwise\\WORT"));
    EXPECT_FALSE(registry.HasCurrentKey()) << "the open key went, named in another spelling";
    // Opens a key two levels below the one deleted next. The open key must be closed when a parent
    // goes, not only when it is named itself, or later calls would work on a key that no longer
    // exists.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvik\\Wortwise\\Grain\\Deeper", false));
    EXPECT_TRUE(registry.DeleteKey("\\software\\QUORVIK\\Wortwise"));
    EXPECT_FALSE(registry.HasCurrentKey()) << "the open key went with its parent";
    EXPECT_FALSE(registry.DeleteKey("\\Software\\Quorvik\\Wortwise"));
    EXPECT_FALSE(registry.DeleteKey("\\")) << "the root stays";
  }
  const Snapshot after = TakeSnapshot();
  // The root, Software and Quorvik are left. Grain and Deeper went with Wortwise, although only
  // Wortwise was named.
  EXPECT_EQ(after.size(), 3u);
  EXPECT_TRUE(after.count("Software\\Quorvik"));
  // A key created again under the same name starts empty.
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", true));
  // OG was written by SetUp and went with the old key. Finding it here would mean that deleting a
  // tree leaves values behind for a later key of the same name.
  EXPECT_FALSE(registry.ValueExists("OG"));
}

TEST_F(RegistryTest, ABranchIsReadFromItsKeyDepthFirst) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Brew", true));
    registry.WriteString("top", "1");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Brew\\b\\deep", true));
    registry.WriteString("v", "2");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Brew\\A", true));
    ASSERT_TRUE(registry.OpenKey("\\Software\\Other", true));
  }
  // The branch is opened in lower case and read only after the writer's block has ended, so that
  // the keys are in the store.
  TRegistryBranch branch(RegistryRoot::CurrentUser, "software\\brew");
  ASSERT_TRUE(branch.Found());
  EXPECT_EQ(branch.StoreProblem(), "");
  EXPECT_EQ(branch.Values(), (std::vector<RegistryValue>{{"top", RegistryType::String, "1"}}));
  EXPECT_EQ(branch.SubKeyNames(), (std::vector<std::string>{"A", "b"}));
  // Each key by what follows the branch's own name, so that a walk names keys as it goes.
  std::vector<std::string> visited;
  const auto visit = [&](std::string_view path, const std::vector<RegistryValue>& values) {
    // Records the path and the number of values, so "\b\deep 1" is the key deep below b with one
    // value.
    visited.push_back(std::string(path) + " " + std::to_string(values.size()));
  };
  branch.Walk(visit);
  // The branch's own key comes first with an empty path, hence the leading space in " 1". A key is
  // followed by its own subkeys before the next sibling, and Software\Other, outside the branch,
  // does not appear.
  EXPECT_EQ(visited, (std::vector<std::string>{" 1", "\\A 0", "\\b 0", "\\b\\deep 1"}));

  visited.clear();
  TRegistryBranch root(RegistryRoot::CurrentUser, "");
  ASSERT_TRUE(root.Found());
  root.Walk(visit);
  // An empty path stands for the root itself. The snapshot counts the root too, so equal sizes
  // mean the walk reports as many keys as the store holds.
  EXPECT_EQ(visited.size(), TakeSnapshot().size());

  // A missing branch is not an error: the object can be used as usual and gives empty lists, and
  // Walk makes no call at all.
  TRegistryBranch missing(RegistryRoot::CurrentUser, "Software\\Nope");
  EXPECT_FALSE(missing.Found());
  EXPECT_TRUE(missing.Values().empty());
  EXPECT_TRUE(missing.SubKeyNames().empty());
  visited.clear();
  missing.Walk(visit);
  EXPECT_TRUE(visited.empty());
}

// A store whose reads of data fail although the value is there: the read-failure message.
class FailingReadStore : public RegistryStore {
 public:
  Key RootKey(RegistryRoot) override { return 1; }
  // Any path opens, even without creation, so the test gets past OpenKey to the calls that fail.
  std::optional<Key> OpenKey(Key, std::string_view) override { return 2; }
  std::optional<Key> CreateKey(Key, std::string_view) override { return 2; }
  void CloseKey(Key) override {}
  // Claims a text of 4 bytes, so ReadString passes its checks of size and type and goes on to
  // QueryValue, which then has nothing. A size of 0 would read as empty text, and a type such as
  // Binary would raise the message about the data type.
  std::optional<ValueInfo> QueryValueInfo(Key, std::string_view) override {
    return ValueInfo{RegistryType::String, 4};
  }
  std::optional<RegistryValue> QueryValue(Key, std::string_view) override { return std::nullopt; }
  // The refusal is reported only by this false; TRegistry has to turn it into the exception.
  bool SetValue(Key, std::string_view, RegistryType, std::string_view) override { return false; }
  bool DeleteValue(Key, std::string_view) override { return false; }
  std::vector<RegistryValue> Values(Key) override { return {}; }
  std::vector<std::string> SubKeyNames(Key) override { return {}; }
  bool DeleteTree(Key, std::string_view) override { return false; }
  bool Commit() override { return true; }
  void Rollback() override {}
};

TEST(RegistryMessages, FailuresOfTheStoreNameTheValue) {
  TRegistry registry(std::make_unique<FailingReadStore>());
  ASSERT_TRUE(registry.OpenKey("Wort", false));
  try {
    registry.ReadString("Volume");
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to get data for 'Volume'");
  }
  try {
    // The text is the same as for a write with no key open, so the message alone does not tell the
    // two causes apart.
    registry.WriteString("Volume", "23");
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'Volume'");
  }
}

}  // namespace
}  // namespace wortwise::testing
