#include "chart_export.h"

#include <qcustomplot.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "file_text.h"
#include "model_error.h"

namespace netrel::ui {

namespace {

QString ending_of(TChartFormat format) {
    return format == TChartFormat::Png ? QStringLiteral(".png") : QStringLiteral(".pdf");
}

std::filesystem::path file_path(const QString& name) { return QFile::encodeName(name).toStdString(); }

// Puts what was written on the disk before the rename makes it the file,
// and the rename itself after it; 0 or the error.
int sync_path(const std::filesystem::path& path, int flags) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) return errno;
    const int result = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return result;
}

}  // namespace

TChartFormat chart_format_for(QString& file, TChartFormat chosen) {
    for (const TChartFormat format : {TChartFormat::Png, TChartFormat::Pdf}) {
        if (file.endsWith(ending_of(format), Qt::CaseInsensitive)) return format;
    }
    file += ending_of(chosen);
    return chosen;
}

void save_chart(QCustomPlot& chart, const QString& file, TChartFormat format, QSize size) {
    const std::string failed = "Не удалось записать файл " + quoted_file(file_path(file)) + ": ";
    const QString folder = QFileInfo(file).absolutePath();
    QTemporaryFile temporary(folder + QStringLiteral("/.netrel-XXXXXX"));
    errno = 0;
    if (!temporary.open()) {
        const int error = errno != 0 ? errno : EIO;
        throw ModelError(failed + "не удалось создать временный файл в папке " + quoted_file(file_path(folder)) +
                         ": " + system_reason(error));
    }
    temporary.close();
    // As a file the program creates otherwise would be, not private.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);

    const bool saved = format == TChartFormat::Png ? chart.savePng(temporary.fileName(), size.width(), size.height())
                                                   : chart.savePdf(temporary.fileName(), size.width(), size.height());
    if (!saved) throw ModelError(failed + "не удалось построить изображение графика");
    if (const int error = sync_path(file_path(temporary.fileName()), O_RDONLY); error != 0)
        throw ModelError(failed + system_reason(error));

    std::error_code renamed;
    std::filesystem::rename(file_path(temporary.fileName()), file_path(file), renamed);
    if (renamed) throw ModelError(failed + system_reason(renamed.value()));
    temporary.setAutoRemove(false);
    // The file is in place; a folder that cannot be synced leaves it so.
    sync_path(file_path(folder), O_RDONLY | O_DIRECTORY);
}

}  // namespace netrel::ui
