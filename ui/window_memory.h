#pragma once

// What the window remembers from one session to the next: the network files
// opened or saved last, and the folder each kind of file dialog was last in.
#include <QString>
#include <QStringList>

namespace netrel::ui {

// The user's settings of the program, an INI file in the user's settings
// folder (tests point QSettings elsewhere).
class TWindowMemory {
public:
    // At most this many recent files, the latest first.
    static constexpr int kRecentFiles = 8;

    QStringList recent_files() const;
    // Puts a file first, once.
    void add_recent_file(const QString& file);
    void remove_recent_file(const QString& file);
    void clear_recent_files();

    // The folder the dialogs of one kind ("network", "export", "matrix")
    // were last in, or the current folder.
    QString folder(const QString& kind) const;
    // Remembers the folder of a file chosen in a dialog of that kind.
    void remember_folder(const QString& kind, const QString& file);
};

}  // namespace netrel::ui
