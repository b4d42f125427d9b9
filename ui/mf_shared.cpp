/*
 * Holds the caption, file filter and message that the main window's parts share, and turns Qt file
 * names into std::filesystem paths.
 */
#include "mf_shared.h"

#include <QFile>

namespace netrel::ui {

const QString kCaption = QStringLiteral("Программа расчета надежности сети");
const QString kNetworkFilter = QStringLiteral("Сети netrel (*.nrl.json)");
const char* const kNothingToExport = "Экспортировать нечего: сначала выполните моделирование";

std::filesystem::path file_path(const QString& name) { return QFile::encodeName(name).toStdString(); }

}  // namespace netrel::ui
