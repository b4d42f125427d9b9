#pragma once

#include <cstddef>
#include <filesystem>

#include "network.h"

namespace netrel {

// The connection matrix file: the 100 cells as signed 32-bit little-endian
// integers, row-major, 400 bytes, no header.
inline constexpr std::size_t kMatrixFileSize = kMatrixCells * 4;

// Reads the first 400 bytes of the file; the rest of a longer one is ignored.
// A file that cannot be read, is not a regular file or is shorter is refused
// with a ModelError naming the file and the reason.
TConnMatrix load_matrix_file(const std::filesystem::path& file);

// Writes the matrix through a temporary file renamed into place, so that a
// failed write leaves any earlier file as it was; a failure is a ModelError.
void save_matrix_file(const std::filesystem::path& file, const TConnMatrix& matrix);

// Writes the connection matrix of a ten-node network; a network of another
// size is refused with a ModelError that says so, and nothing is written.
void save_network_matrix(const std::filesystem::path& file, const TNetwork& network);

}  // namespace netrel
