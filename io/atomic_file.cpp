#include "atomic_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "file_text.h"
#include "model_error.h"

namespace netrel {

namespace {

constexpr int kNameAttempts = 16;

// The reason a save failed, from errno or, for what errno has no value
// for, as text.
class SaveFailure {
public:
    explicit SaveFailure(int error) : error(error), reason(system_reason(error)) {}
    explicit SaveFailure(std::string reason) : reason(std::move(reason)) {}
    int error = 0;
    std::string reason;
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now, so that an error of the close can be seen; 0 or errno.
    int close() {
        const int result = ::close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// ".netrel-" and eight hexadecimal digits: short, and relative to the open
// folder, so that a target whose name or path is close to the system's
// limits can still be saved.
std::string temporary_name(std::mt19937& generator) {
    char name[32];
    std::snprintf(name, sizeof name, ".netrel-%08x.tmp", static_cast<unsigned>(generator()));
    return name;
}

// A write beyond the file size limit (ulimit -f) raises SIGXFSZ, whose
// default ends the process. While the bytes are written it is held back on
// this thread, so that the write fails with EFBIG and the save reports «файл
// слишком велик»; the signal that write raised is then taken off, not let
// through.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld() {
        sigemptyset(&xfsz_);
        sigaddset(&xfsz_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &xfsz_, &before_);
        sigset_t pending;
        already_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;
    ~FileSizeSignalHeld() {
        sigset_t pending;
        if (!already_pending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
            const timespec now{};
            while (sigtimedwait(&xfsz_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }

private:
    sigset_t xfsz_{};
    sigset_t before_{};
    bool already_pending_ = false;
};

void write_all(int fd, std::string_view bytes) {
    const FileSizeSignalHeld held;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SaveFailure(errno);
        if (n == 0) throw SaveFailure(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// What the name stands for: the file to replace or create, with a symbolic
// link followed to the file it names, so that the link stays a link.
struct TTarget {
    std::filesystem::path folder;
    std::string name;
    std::optional<mode_t> mode;  // that of the file replaced
};

TTarget target_of(const std::filesystem::path& file) {
    std::filesystem::path path = file;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
        if (!resolved) throw SaveFailure(errno);
        path = resolved.get();
    }
    TTarget target;
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) throw SaveFailure(EISDIR);
        // A device, a FIFO or a socket is never replaced by a file.
        if (!S_ISREG(status.st_mode)) throw SaveFailure(std::string("это не обычный файл"));
        target.mode = status.st_mode & 07777;
    } else if (errno != ENOENT) {
        throw SaveFailure(errno);
    }
    // A name ending in '/' names a folder.
    if (!path.has_filename()) throw SaveFailure(EISDIR);
    target.folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    target.name = path.filename().string();
    return target;
}

bool link_unnamed(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
    // Without /proc, a process that may link by descriptor still can.
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    throw SaveFailure(errno);
}

// Copies what was written to the unnamed file, for the named way.
void copy_file(int from, int to) {
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SaveFailure(errno);
        if (n == 0) return;
        write_all(to, std::string_view(buffer, static_cast<std::size_t>(n)));
        offset += n;
    }
}

}  // namespace

struct TPreparedFile::Parts {
    std::string failed;
    TTarget target;
    Descriptor folder;
    Descriptor file;
    bool unnamed = false;
    std::string temporary;  // the named temporary file, until it is renamed
    std::mt19937 generator{std::random_device{}()};

    [[noreturn]] void folder_failure(int error) const {
        throw ModelError(failed + "не удалось создать временный файл в папке " + quoted_file(target.folder) + ": " +
                         system_reason(error));
    }

    void open_named() {
        // O_EXCL: never write through a file or link that is already there.
        for (int attempt = 0; attempt < kNameAttempts && file.get() < 0; ++attempt) {
            temporary = temporary_name(generator);
            file.reset(::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                                0666));
            if (file.get() < 0 && errno != EEXIST) break;
        }
        if (file.get() < 0) {
            temporary.clear();
            folder_failure(errno);
        }
        if (target.mode) ::fchmod(file.get(), *target.mode);
    }

    void rename_named() {
        if (const int error = file.close(); error != 0) throw SaveFailure(error);
        if (::renameat(folder.get(), temporary.c_str(), folder.get(), target.name.c_str()) != 0)
            throw SaveFailure(errno);
        temporary.clear();
    }

    // The unnamed file gets its name: straight under the target's name when
    // there is none yet, else under a temporary name renamed over it. Only
    // the moment between the link and the rename leaves a temporary file if
    // the program dies.
    void link_into_place() {
        if (!target.mode && link_unnamed(file.get(), folder.get(), target.name)) return;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string name = temporary_name(generator);
            if (!link_unnamed(file.get(), folder.get(), name)) continue;
            if (::renameat(folder.get(), name.c_str(), folder.get(), target.name.c_str()) != 0) {
                const int error = errno;
                ::unlinkat(folder.get(), name.c_str(), 0);
                throw SaveFailure(error);
            }
            return;
        }
        throw SaveFailure(EEXIST);
    }
};

TPreparedFile::TPreparedFile(const std::filesystem::path& file, std::string_view bytes)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.failed = "Не удалось записать файл " + quoted_file(file) + ": ";
    try {
        p.target = target_of(file);
        // Read access lets the folder be synced after the rename; search
        // access alone still lets the file be saved.
        p.folder.reset(::open(p.target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (p.folder.get() < 0) p.folder.reset(::open(p.target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (p.folder.get() < 0) p.folder_failure(errno);

        // An unnamed file leaves nothing behind when the program dies while
        // writing; file systems without them get a named temporary file.
        p.file.reset(::openat(p.folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        p.unnamed = p.file.get() >= 0;
        if (p.unnamed) {
            if (p.target.mode) ::fchmod(p.file.get(), *p.target.mode);
        } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            p.open_named();
        } else {
            p.folder_failure(errno);
        }
        write_all(p.file.get(), bytes);
        if (::fsync(p.file.get()) != 0) throw SaveFailure(errno);
    } catch (const SaveFailure& failure) {
        throw ModelError(p.failed + failure.reason);
    }
}

TPreparedFile::~TPreparedFile() {
    if (!parts_->temporary.empty()) ::unlinkat(parts_->folder.get(), parts_->temporary.c_str(), 0);
}

void TPreparedFile::commit() {
    Parts& p = *parts_;
    try {
        bool placed = false;
        if (p.unnamed) {
            try {
                p.link_into_place();
                placed = true;
            } catch (const SaveFailure& failure) {
                // Linking may be what the system refuses (no /proc, no
                // permission to link by descriptor); the named way remains.
                if (failure.error != ENOENT && failure.error != EPERM && failure.error != EXDEV) throw;
                const Descriptor unnamed(p.file.release());
                p.open_named();
                copy_file(unnamed.get(), p.file.get());
                if (::fsync(p.file.get()) != 0) throw SaveFailure(errno);
            }
        }
        if (!placed) p.rename_named();

        // The rename itself must survive a crash; file systems that cannot
        // sync a folder say so with EINVAL, and a folder that could not be
        // opened for reading cannot be synced: the file is in place either way.
        if (::fsync(p.folder.get()) != 0 && errno != EINVAL && errno != EBADF) throw SaveFailure(errno);
    } catch (const SaveFailure& failure) {
        throw ModelError(p.failed + failure.reason);
    }
}

void write_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
    TPreparedFile(file, bytes).commit();
}

}  // namespace netrel
