#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "numeric/DecimalSeparator.h"
#include "view/LocaleWatcher.h"

namespace wortwise {
namespace {

// Locale files in a folder of their own, standing in for the system's.
class LocaleWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (DecimalSeparatorOfLocale("de_DE.UTF-8") != ',') {
      GTEST_SKIP() << "no locale with a decimal comma is installed (make deps adds one)";
    }
    files = {Path("locale.conf"), Path("default/locale")};
    QDir(folder.path()).mkpath("default");
    SetDecimalSeparator('.');
  }
  void TearDown() override { SetDecimalSeparator('.'); }

  std::string Path(const char* name) const {
    return QDir(folder.path()).filePath(name).toStdString();
  }
  static void Write(const std::string& path, const char* text) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  // As editors and package tools do: a new file renamed over the old.
  static void Replace(const std::string& path, const char* text) {
    const std::string fresh = path + ".new";
    Write(fresh, text);
    QFile::remove(QString::fromStdString(path));
    ASSERT_TRUE(QFile::rename(QString::fromStdString(fresh), QString::fromStdString(path)));
  }
  std::unique_ptr<TLocaleWatcher> Watch() {
    return std::make_unique<TLocaleWatcher>(
        files, [this] { SetDecimalSeparator(DecimalSeparatorFromLocaleFiles(files)); });
  }

  QTemporaryDir folder;
  std::vector<std::string> files;
};

TEST_F(LocaleWatcherTest, EveryWayTheLocaleFileChangesRereadsTheSeparator) {
  struct Step {
    const char* what;
    int file;  // index into files
    enum { kWrite, kReplace, kRemove } how;
    const char* text;
    char separator;
  };
  const Step steps[] = {
      {"created where none was", 1, Step::kWrite, "LANG=de_DE.UTF-8\n", ','},
      {"written in place", 1, Step::kWrite, "LANG=C.UTF-8\n", '.'},
      {"replaced by a new file", 1, Step::kReplace, "LANG=de_DE.UTF-8\n", ','},
      {"the replaced file written again", 1, Step::kWrite, "LANG=C.UTF-8\n", '.'},
      {"a file asked first appears", 0, Step::kWrite, "LC_NUMERIC=de_DE.UTF-8\n", ','},
      {"and goes again", 0, Step::kRemove, "", '.'},
  };
  auto watcher = Watch();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string& path = files[std::size_t(step.file)];
    if (step.how == Step::kWrite) Write(path, step.text);
    if (step.how == Step::kReplace) Replace(path, step.text);
    if (step.how == Step::kRemove) QFile::remove(QString::fromStdString(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return DecimalSeparator() == step.separator; }, 5000));
  }
}

}  // namespace
}  // namespace wortwise
