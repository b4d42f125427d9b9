#include "chart_export.h"

#include <qcustomplot.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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
    QTemporaryFile temporary(QFileInfo(file).absolutePath() + QStringLiteral("/.netrel-XXXXXX"));
    errno = 0;
    if (!temporary.open()) throw ModelError(failed + system_reason(errno != 0 ? errno : EIO));
    temporary.close();
    // As a file the program creates otherwise would be, not private.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);

    const bool saved = format == TChartFormat::Png ? chart.savePng(temporary.fileName(), size.width(), size.height())
                                                   : chart.savePdf(temporary.fileName(), size.width(), size.height());
    if (!saved) throw ModelError(failed + "не удалось построить изображение графика");

    std::error_code renamed;
    std::filesystem::rename(file_path(temporary.fileName()), file_path(file), renamed);
    if (renamed) throw ModelError(failed + system_reason(renamed.value()));
    temporary.setAutoRemove(false);
}

}  // namespace netrel::ui
