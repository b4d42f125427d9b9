#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "file_text.h"
#include "model_error.h"

namespace netrel {

namespace {

constexpr int kNameAttempts = 16;

// ".netrel-" and eight hexadecimal digits: short, so that a target whose own
// name is close to the system's limit can still be saved.
std::string temporary_name(std::mt19937& generator) {
    char name[32];
    std::snprintf(name, sizeof name, ".netrel-%08x.tmp", static_cast<unsigned>(generator()));
    return name;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

void write_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::string failed = "Не удалось записать файл " + quoted_file(file) + ": ";
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");

    std::random_device entropy;
    std::mt19937 generator(entropy());
    std::filesystem::path temporary;
    int fd = -1;
    // O_EXCL: never write through a file or link that is already there.
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary = folder / temporary_name(generator);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0)
        throw ModelError(failed + "не удалось создать временный файл в папке " + quoted_file(folder) + ": " +
                         system_reason(errno));
    // A file that is replaced keeps its permissions.
    struct stat earlier {};
    if (::stat(file.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode)) ::fchmod(fd, earlier.st_mode & 07777);

    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    const int write_error = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int error = written ? errno : write_error;
        ::unlink(temporary.c_str());
        throw ModelError(failed + system_reason(error));
    }

    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw ModelError(failed + system_reason(error));
    }

    // The rename itself must survive a crash; file systems that cannot sync
    // a folder say so with EINVAL, and a folder that cannot be opened for
    // reading cannot be synced: the file is in place either way.
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        const bool synced = ::fsync(folder_fd) == 0 || errno == EINVAL;
        const int error = errno;
        ::close(folder_fd);
        if (!synced) throw ModelError(failed + system_reason(error));
    }
}

}  // namespace netrel
