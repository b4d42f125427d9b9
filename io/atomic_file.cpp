#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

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

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SaveFailure(errno);
        if (n == 0) throw SaveFailure(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void write_and_sync(int fd, std::string_view bytes, const std::optional<mode_t>& mode) {
    // A file that is replaced keeps its permissions.
    if (mode) ::fchmod(fd, *mode);
    write_all(fd, bytes);
    if (::fsync(fd) != 0) throw SaveFailure(errno);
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

// The unnamed file gets its name: straight under the target's name when
// there is none yet, else under a temporary name renamed over it. Only the
// moment between the link and the rename leaves a temporary file if the
// program dies.
void place_unnamed(int fd, int folder, const TTarget& target, std::mt19937& generator) {
    if (!target.mode && link_unnamed(fd, folder, target.name)) return;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string temporary = temporary_name(generator);
        if (!link_unnamed(fd, folder, temporary)) continue;
        if (::renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(folder, temporary.c_str(), 0);
            throw SaveFailure(error);
        }
        return;
    }
    throw SaveFailure(EEXIST);
}

void save_through_named(int folder, const TTarget& target, std::string_view bytes, std::mt19937& generator,
                        const std::function<void(int)>& folder_failure) {
    std::string temporary;
    Descriptor fd;
    // O_EXCL: never write through a file or link that is already there.
    for (int attempt = 0; attempt < kNameAttempts && fd.get() < 0; ++attempt) {
        temporary = temporary_name(generator);
        fd.reset(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (fd.get() < 0 && errno != EEXIST) break;
    }
    if (fd.get() < 0) folder_failure(errno);
    try {
        write_and_sync(fd.get(), bytes, target.mode);
        if (const int error = fd.close(); error != 0) throw SaveFailure(error);
        if (::renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0) throw SaveFailure(errno);
    } catch (const SaveFailure&) {
        ::unlinkat(folder, temporary.c_str(), 0);
        throw;
    }
}

}  // namespace

void write_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::string failed = "Не удалось записать файл " + quoted_file(file) + ": ";
    try {
        const TTarget target = target_of(file);
        const auto folder_failure = [&](int error) {
            throw ModelError(failed + "не удалось создать временный файл в папке " + quoted_file(target.folder) +
                             ": " + system_reason(error));
        };
        // Read access lets the folder be synced after the rename; search
        // access alone still lets the file be saved.
        Descriptor folder(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) folder.reset(::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) folder_failure(errno);

        std::random_device entropy;
        std::mt19937 generator(entropy());
        // An unnamed file leaves nothing behind when the program dies while
        // writing; file systems without them get a named temporary file.
        Descriptor unnamed(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        bool placed = false;
        if (unnamed.get() >= 0) {
            write_and_sync(unnamed.get(), bytes, target.mode);
            try {
                place_unnamed(unnamed.get(), folder.get(), target, generator);
                placed = true;
            } catch (const SaveFailure& failure) {
                // Linking may be what the system refuses (no /proc, no
                // permission to link by descriptor); the named way remains.
                if (failure.error != ENOENT && failure.error != EPERM && failure.error != EXDEV) throw;
            }
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            folder_failure(errno);
        }
        if (!placed) save_through_named(folder.get(), target, bytes, generator, folder_failure);

        // The rename itself must survive a crash; file systems that cannot
        // sync a folder say so with EINVAL, and a folder that could not be
        // opened for reading cannot be synced: the file is in place either way.
        if (::fsync(folder.get()) != 0 && errno != EINVAL && errno != EBADF) throw SaveFailure(errno);
    } catch (const SaveFailure& failure) {
        throw ModelError(failed + failure.reason);
    }
}

}  // namespace netrel
