/*
 * Converts a connection matrix between memory and its 400-byte form, taking each cell apart and
 * putting it together byte by byte, so that the machine's own byte order plays no part. Saving a
 * network asks it for its matrix first and then goes through the same writer as a bare matrix.
 */
#include "matrix_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "file_text.h"
#include "model_error.h"

namespace netrel {

TConnMatrix load_matrix_file(const std::filesystem::path& file) {
    const std::string bytes = read_regular_file(file, kMatrixFileSize);
    if (bytes.size() < kMatrixFileSize)
        throw ModelError("Файл " + quoted_file(file) + " не является матрицей соединений: в нём " +
                         std::to_string(bytes.size()) + " байт вместо 400");

    TConnMatrix matrix{};
    for (int i = 0; i < kMatrixCells; ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(&bytes[static_cast<std::size_t>(i) * 4]);
        // The top byte is widened before its shift, because as an int it would overflow from 128
        // up. The bytes FE FF FF FF give 0xFFFFFFFE, which the cast below turns into cell -2.
        const std::uint32_t word = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
        matrix[i] = static_cast<std::int32_t>(word);
    }
    return matrix;
}

void save_matrix_file(const std::filesystem::path& file, const TConnMatrix& matrix) {
    std::array<unsigned char, kMatrixFileSize> bytes{};
    for (int i = 0; i < kMatrixCells; ++i) {
        const auto word = static_cast<std::uint32_t>(matrix[i]);
        // Lowest byte first, the order the loader puts together: 258 is 0x102 and is stored as 02
        // 01 00 00.
        for (int b = 0; b < 4; ++b) bytes[static_cast<std::size_t>(i) * 4 + b] = (word >> (8 * b)) & 0xFF;
    }

    write_file_atomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void save_network_matrix(const std::filesystem::path& file, const TNetwork& network) {
    const std::optional<TConnMatrix> matrix = network.matrix();
    if (!matrix)
        throw ModelError("Матрица соединений не записана в " + quoted_file(file) +
                         ": файл матрицы хранит только сети из десяти вершин, а в этой сети " +
                         std::to_string(network.n()) + " вершин");
    save_matrix_file(file, *matrix);
}

}  // namespace netrel
