#include "view/LocaleWatcher.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "controls/Application.h"

namespace wortwise {

#if defined(_WIN32)
namespace {

// Every top-level window receives WM_SETTINGCHANGE when the user or an
// installer changes the regional settings.
class TSettingChangeFilter : public QAbstractNativeEventFilter {
 public:
  explicit TSettingChangeFilter(std::function<void()> changed) : changed_(std::move(changed)) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type == "windows_generic_MSG" &&
        static_cast<const MSG*>(message)->message == WM_SETTINGCHANGE) {
      changed_();
    }
    return false;  // Qt and the windows still see the message
  }

 private:
  std::function<void()> changed_;
};

}  // namespace
#endif

TLocaleWatcher::TLocaleWatcher(std::vector<std::string> files, std::function<void()> reread)
    : files_(std::move(files)),
      reread_(std::move(reread)),
      watcher_(std::make_unique<QFileSystemWatcher>()) {
  // The folders too: editors and package tools replace a file rather than
  // write into it, and the watch of a replaced file ends with it.
  for (const std::string& file : files_) {
    const QString folder = QFileInfo(QString::fromStdString(file)).absolutePath();
    if (QFileInfo(folder).isDir() && !watcher_->directories().contains(folder)) {
      watcher_->addPath(folder);
    }
  }
  WatchFiles();
  QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(),
                   [this] { Changed(); });
  QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(),
                   [this] { Changed(); });
#if defined(_WIN32)
  settings_filter_ = std::make_unique<TSettingChangeFilter>([this] { Changed(); });
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->installNativeEventFilter(settings_filter_.get());
  }
#endif
}

TLocaleWatcher::~TLocaleWatcher() {
  if (settings_filter_ != nullptr && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(settings_filter_.get());
  }
}

void TLocaleWatcher::WatchFiles() {
  const QStringList watched = watcher_->files();
  for (const std::string& file : files_) {
    const QString path = QString::fromStdString(file);
    if (QFileInfo::exists(path) && !watched.contains(path)) watcher_->addPath(path);
  }
}

void TLocaleWatcher::Changed() {
  WatchFiles();
  CatchAll([this] { reread_(); });
}

}  // namespace wortwise
