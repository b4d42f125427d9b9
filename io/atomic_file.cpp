#include "atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "file_text.h"
#include "model_error.h"

namespace netrel {

void write_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::string failed = "Не удалось записать файл " + quoted_file(file) + ": ";
    std::random_device entropy;
    std::filesystem::path temporary = file;
    temporary += ".tmp" + std::to_string(entropy());

    errno = 0;
    // "x": never write through a file that is already there.
    std::FILE* out = std::fopen(temporary.c_str(), "wbx");
    if (!out) throw ModelError(failed + system_reason(errno));
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
    const int write_error = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        const int error = written ? errno : write_error;
        std::remove(temporary.c_str());
        throw ModelError(failed + system_reason(error != 0 ? error : EIO));
    }

    std::error_code renamed;
    std::filesystem::rename(temporary, file, renamed);
    if (renamed) {
        std::remove(temporary.c_str());
        throw ModelError(failed + renamed.message());
    }
}

}  // namespace netrel
