#include "chart_export.h"

#include <qcustomplot.h>

#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "atomic_file.h"
#include "file_text.h"
#include "model_error.h"

namespace netrel::ui {

namespace {

QString ending_of(TChartFormat format) {
    return format == TChartFormat::Png ? QStringLiteral(".png") : QStringLiteral(".pdf");
}

std::filesystem::path file_path(const QString& name) { return QFile::encodeName(name).toStdString(); }

// An anonymous file in memory, closed with the object: the chart library
// saves only to a name, and this one is in no folder.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("netrel-chart", MFD_CLOEXEC)) {}
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    QString name() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }

    // Everything written to it through its name; false, with errno set,
    // when it cannot be read.
    bool read(std::string& bytes) const {
        char buffer[65536];
        for (off_t offset = 0;;) {
            const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            bytes.append(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
    }

private:
    int fd_;
};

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
    // Rendered in memory first, then saved as every other file is.
    const MemoryFile image;
    if (image.fd() < 0) throw ModelError(failed + system_reason(errno));
    const bool rendered = format == TChartFormat::Png
                              ? chart.savePng(image.name(), size.width(), size.height())
                              : chart.savePdf(image.name(), size.width(), size.height());
    if (!rendered) throw ModelError(failed + "не удалось построить изображение графика");
    std::string bytes;
    if (!image.read(bytes)) throw ModelError(failed + system_reason(errno));
    write_file_atomically(file_path(file), bytes);
}

}  // namespace netrel::ui
