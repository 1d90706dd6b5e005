#include "view/LocaleWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include "controls/Application.h"

namespace wortwise {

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
}

TLocaleWatcher::~TLocaleWatcher() = default;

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
