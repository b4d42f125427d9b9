/*
 * Stores a connection matrix as a fixed-size binary file: the cells in index order, four bytes
 * each with the lowest first, whatever the machine's own byte order. Loading and saving mirror
 * each other, so a change to the layout must be made in both. A failure to open, read, write or
 * rename ends in a ModelError that names the file.
 */
#include "matrix_file.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "model_error.h"

namespace netrel {

namespace {

std::string quoted(const std::filesystem::path& file) { return "«" + file.string() + "»"; }

std::string reason(int error) { return std::generic_category().message(error); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

TConnMatrix load_matrix_file(const std::filesystem::path& file) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
    if (!in) throw ModelError("Не удалось открыть файл " + quoted(file) + ": " + reason(errno));

    std::array<unsigned char, kMatrixFileSize> bytes{};
    errno = 0;
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in.get());
    if (got < bytes.size()) {
        if (std::ferror(in.get()))
            throw ModelError("Не удалось прочитать файл " + quoted(file) + ": " + reason(errno));
        throw ModelError("Файл " + quoted(file) + " не является матрицей соединений: в нём " +
                         std::to_string(got) + " байт вместо 400");
    }

    TConnMatrix matrix{};
    for (int i = 0; i < kMatrixCells; ++i) {
        const unsigned char* b = &bytes[static_cast<std::size_t>(i) * 4];
        // The top byte is widened to unsigned first, since 128 or more shifted by 24 would not fit
        // an int. Bytes 1, 2, 0, 0 give 1 + 512 = 513; four bytes of 255 give -1.
        const std::uint32_t word = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
        matrix[i] = static_cast<std::int32_t>(word);
    }
    return matrix;
}

void save_matrix_file(const std::filesystem::path& file, const TConnMatrix& matrix) {
    std::array<unsigned char, kMatrixFileSize> bytes{};
    for (int i = 0; i < kMatrixCells; ++i) {
        const auto word = static_cast<std::uint32_t>(matrix[i]);
        for (int b = 0; b < 4; ++b) bytes[static_cast<std::size_t>(i) * 4 + b] = (word >> (8 * b)) & 0xFF;
    }

    const std::string failed = "Не удалось записать файл " + quoted(file) + ": ";
    std::random_device entropy;
    // Written beside the target, so the rename stays in one directory and a failed write leaves
    // the old file as it was.
    std::filesystem::path temporary = file;
    temporary += ".tmp" + std::to_string(entropy());

    errno = 0;
    // "x": never write through a file that is already there.
    std::FILE* out = std::fopen(temporary.c_str(), "wbx");
    if (!out) throw ModelError(failed + reason(errno));
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
    const int write_error = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        // fclose may change errno, so a failed write reports the code saved before closing. Zero
        // means no cause was recorded, and EIO stands in.
        const int error = written ? errno : write_error;
        std::remove(temporary.c_str());
        throw ModelError(failed + reason(error != 0 ? error : EIO));
    }

    std::error_code renamed;
    std::filesystem::rename(temporary, file, renamed);
    if (renamed) {
        std::remove(temporary.c_str());
        throw ModelError(failed + renamed.message());
    }
}

}  // namespace netrel
