#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "atomic_file.h"
#include "file_text.h"
#include "temp_folder.h"

namespace netrel {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public TempFolder {
protected:
    static std::string text_of(const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string failed(const std::string& name) const {
        return "Не удалось записать файл " + quoted_file(file(name)) + ": ";
    }
};

TEST_F(AtomicFile, ReplacesTheFileWholeKeepingItsPermissions) {
    write_file_atomically(file("a.txt"), "first version, longer");
    fs::permissions(file("a.txt"), fs::perms::owner_read | fs::perms::owner_write);
    write_file_atomically(file("a.txt"), "second");
    EXPECT_EQ(text_of(file("a.txt")), "second");
    EXPECT_EQ(fs::status(file("a.txt")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(files_in_dir(), 1u);
}

// The temporary name must not grow with the target's: a 250-byte name is
// within the system's limit of 255, so it can be saved.
TEST_F(AtomicFile, SavesATargetWhoseNameIsNearTheLimit) {
    const std::string name(250, 'n');
    write_file_atomically(file(name), "data");
    EXPECT_EQ(text_of(file(name)), "data");
    EXPECT_EQ(files_in_dir(), 1u);
}

// The folder is opened once and the names are relative to it, so that a
// path of 4,092 characters (the limit is 4,095) with a short name, shorter
// than the temporary file's, saves too.
TEST_F(AtomicFile, SavesATargetWhosePathIsNearTheLimit) {
    const std::size_t length = 4092;
    const std::string name(10, 'n');
    fs::path folder = dir_;
    while (folder.string().size() + 1 + 200 + 1 + name.size() < length) folder /= std::string(200, 'd');
    folder /= std::string(length - folder.string().size() - 1 - name.size() - 1, 'd');
    fs::create_directories(folder);
    const fs::path target = folder / name;
    ASSERT_EQ(target.string().size(), length);
    write_file_atomically(target, "first");
    write_file_atomically(target, "second");
    EXPECT_EQ(text_of(target), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A device, a FIFO or a folder in the target's place stays as it was; a
// symbolic link is written through to its file and stays a link.
TEST_F(AtomicFile, ReplacesOnlyRegularFilesAndWritesThroughLinks) {
    ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
    fs::create_directories(file("folder"));
    write_file_atomically(file("real.txt"), "old");
    fs::create_symlink("real.txt", file("link"));
    fs::create_symlink("pipe", file("link to pipe"));
    fs::create_symlink("folder", file("link to folder"));
    const struct {
        std::string name;
        std::string reason;
    } refused[] = {
        {"pipe", "это не обычный файл"},
        {"link to pipe", "это не обычный файл"},
        {"folder", "это папка"},
        {"link to folder", "это папка"},
        {"folder/", "это папка"},
        {"folder/.", "это папка"},
        {"no such folder/", "это папка"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(error_message([&] { write_file_atomically(file(c.name), "data"); }), failed(c.name) + c.reason);
    EXPECT_EQ(fs::symlink_status(file("pipe")).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::symlink_status(file("link to pipe")).type(), fs::file_type::symlink);
    EXPECT_TRUE(fs::is_empty(file("folder")));

    write_file_atomically(file("link"), "new");
    EXPECT_EQ(fs::symlink_status(file("link")).type(), fs::file_type::symlink);
    EXPECT_EQ(text_of(file("real.txt")), "new");
    EXPECT_EQ(files_in_dir(), 6u);
}

// A save killed before its file is in place leaves nothing behind: the
// data goes into a file without a name until it is complete.
TEST_F(AtomicFile, ASaveKilledBeforeItsFileIsInPlaceLeavesNoFile) {
    const std::string bytes(1 << 20, 'x');
    for (const bool existing : {false, true}) {
        if (existing) write_file_atomically(file("a.txt"), "earlier");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const TPreparedFile written(file("a.txt"), bytes);
            ::raise(SIGKILL);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(files_in_dir(), existing ? 1u : 0u);
        if (existing) {
            EXPECT_EQ(text_of(file("a.txt")), "earlier");
        }
    }
}

// A save beyond the file size limit (ulimit -f) fails with a message and
// leaves everything as it was, instead of ending the process by SIGXFSZ;
// afterwards the signal is neither pending nor held back, and a save within
// the limit works.
TEST_F(AtomicFile, ASaveBeyondTheFileSizeLimitFailsWithAMessage) {
    const std::string bytes(1 << 20, 'x');
    for (const bool existing : {false, true}) {
        if (existing) write_file_atomically(file("a.txt"), "earlier");
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(out[0]);
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            const rlimit small{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &small);
            std::string report = error_message([&] { write_file_atomically(file("a.txt"), bytes); });
            sigset_t pending, blocked;
            ::sigpending(&pending);
            ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
            report += sigismember(&pending, SIGXFSZ) == 1 ? "|pending" : "|";
            report += sigismember(&blocked, SIGXFSZ) == 1 ? "|blocked" : "|";
            write_file_atomically(file("b.txt"), "within");
            ::_exit(::write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 2);
        }
        ::close(out[1]);
        std::string report;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(report, failed("a.txt") + "файл слишком велик||");
        EXPECT_EQ(text_of(file("b.txt")), "within");
        fs::remove(file("b.txt"));
        EXPECT_EQ(files_in_dir(), existing ? 1u : 0u);
        if (existing) {
            EXPECT_EQ(text_of(file("a.txt")), "earlier");
        }
    }
}

TEST_F(AtomicFile, FailuresNameTheFileAndTheReasonInRussian) {
    fs::create_directories(file("folder") / "inside");
    const std::string too_long(300, 'n');
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"folder", failed("folder") + "это папка"},
        {too_long, failed(too_long) + "слишком длинное имя"},
        // The temporary file comes first, so it is its folder that is named.
        {"missing/a.txt", failed("missing/a.txt") + "не удалось создать временный файл в папке " +
                              quoted_file(file("missing")) + ": нет такого файла или папки"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_message([&] { write_file_atomically(file(c.name), "data"); }), c.message);
    }
    EXPECT_TRUE(fs::is_directory(file("folder") / "inside"));
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST(SystemReason, CommonReasonsAreInRussianOthersKeepTheSystemsText) {
    const struct {
        int error;
        const char* reason;
    } cases[] = {
        {ENOENT, "нет такого файла или папки"},
        {EACCES, "нет доступа"},
        {EPERM, "нет доступа"},
        {EISDIR, "это папка"},
        {ENOSPC, "нет места на диске"},
        {EROFS, "файловая система только для чтения"},
        {ENAMETOOLONG, "слишком длинное имя"},
        {EBUSY, "файл или устройство заняты"},
        {ENOTEMPTY, "папка не пуста"},
        {ENOTDIR, "часть пути не является папкой"},
    };
    for (const auto& c : cases) EXPECT_EQ(system_reason(c.error), c.reason) << c.error;
    EXPECT_EQ(system_reason(EXDEV), std::generic_category().message(EXDEV));
}

// A file is read whole up to the bound, in a buffer as large as the file
// says it is: also one longer than the bound (cut there), and one in /proc,
// which says it holds nothing.
TEST_F(AtomicFile, RegularFilesAreReadWholeUpToTheBound) {
    for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 100000u}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
        write_file_atomically(file("f"), bytes);
        EXPECT_EQ(read_regular_file(file("f"), 100000), bytes) << size;
        EXPECT_EQ(read_regular_file(file("f"), 100001), bytes) << size;
        EXPECT_EQ(read_regular_file(file("f"), 4096), bytes.substr(0, 4096)) << size;
        EXPECT_EQ(read_regular_file(file("f"), 0), "") << size;
    }
    const std::string status = read_regular_file("/proc/self/status", 1 << 20);
    EXPECT_TRUE(status.starts_with("Name:")) << status.substr(0, 100);
    EXPECT_NE(status.find("\nPid:"), std::string::npos);
}

// A message quotes a file's name or text on one line and whole: control
// characters are written out, and a text is cut only after 40 characters.
TEST(QuotedText, ControlCharactersAreWrittenOutAndLongTextsCut) {
    EXPECT_EQ(quoted_text(std::string("a\0b\n\r\t\x1F\x7F", 8)), "«a\\u0000b\\n\\r\\t\\u001F\\u007F»");
    EXPECT_EQ(quoted_file("/tmp/net\nwork.gml"), "«/tmp/net\\nwork.gml»");
    EXPECT_EQ(quoted_text(std::string(40, 'x')), "«" + std::string(40, 'x') + "»");
    EXPECT_EQ(quoted_text(std::string(41, 'x')), "«" + std::string(40, 'x') + "…»");
    std::string cyrillic;
    for (int i = 0; i < 41; ++i) cyrillic += "ж";
    EXPECT_EQ(quoted_text(cyrillic), "«" + cyrillic.substr(0, 80) + "…»");
}

}  // namespace
}  // namespace netrel
