#include <gtest/gtest.h>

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
        EXPECT_EQ(message_of([&] { write_file_atomically(file(c.name), "data"); }), c.message);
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
    };
    for (const auto& c : cases) EXPECT_EQ(system_reason(c.error), c.reason) << c.error;
    EXPECT_EQ(system_reason(EXDEV), std::generic_category().message(EXDEV));
}

}  // namespace
}  // namespace netrel
