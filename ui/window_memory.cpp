// What the window remembers from one session to the next.
#include "window_memory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace netrel::ui {

namespace {

// An INI file, so that its place can be set for the tests as for the user.
QSettings settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("netrel"), QStringLiteral("netrel"));
}

const QString kRecentKey = QStringLiteral("recent/files");

QString folder_key(const QString& kind) { return QStringLiteral("folders/") + kind; }

}  // namespace

QStringList TWindowMemory::recent_files() const { return settings().value(kRecentKey).toStringList(); }

void TWindowMemory::add_recent_file(const QString& file) {
    const QString absolute = QFileInfo(file).absoluteFilePath();
    QStringList files = recent_files();
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kRecentFiles) files.removeLast();
    settings().setValue(kRecentKey, files);
}

void TWindowMemory::remove_recent_file(const QString& file) {
    QStringList files = recent_files();
    files.removeAll(QFileInfo(file).absoluteFilePath());
    settings().setValue(kRecentKey, files);
}

void TWindowMemory::clear_recent_files() { settings().remove(kRecentKey); }

QString TWindowMemory::folder(const QString& kind) const {
    const QString folder = settings().value(folder_key(kind)).toString();
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QStringLiteral(".");
}

void TWindowMemory::remember_folder(const QString& kind, const QString& file) {
    settings().setValue(folder_key(kind), QFileInfo(file).absolutePath());
}

}  // namespace netrel::ui
