#pragma once

// What the main window's parts (the window, its file commands, its exports)
// share.
#include <QString>

#include <filesystem>

namespace netrel::ui {

extern const QString kCaption;
extern const QString kNetworkFilter;
extern const char* const kNothingToExport;

// A file read faster than this opens without a progress box.
inline constexpr int kOpenProgressAfterMs = 400;

// A file name from a dialog as the file system spells it.
std::filesystem::path file_path(const QString& name);

}  // namespace netrel::ui
