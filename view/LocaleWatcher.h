#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "numeric/DecimalSeparator.h"

class QFileSystemWatcher;
class QAbstractNativeEventFilter;

namespace wortwise {

// Reads the decimal separator again whenever one of the files that name the
// system's default locale changes: written in place, replaced, created or
// removed; on Windows, whenever the system broadcasts WM_SETTINGCHANGE. The
// texts already in the boxes stay as they are.
class TLocaleWatcher {
 public:
  explicit TLocaleWatcher(std::vector<std::string> files = SystemLocaleFiles(),
                          std::function<void()> reread = &ReadDecimalSeparator);
  ~TLocaleWatcher();

 private:
  void Changed();
  void WatchFiles();

  std::vector<std::string> files_;
  std::function<void()> reread_;
  std::unique_ptr<QFileSystemWatcher> watcher_;
  // Windows only: the filter that hears the settings-change broadcast.
  std::unique_ptr<QAbstractNativeEventFilter> settings_filter_;
};

}  // namespace wortwise
