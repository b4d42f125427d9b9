#pragma once

#include <filesystem>
#include <string_view>

namespace netrel {

// Writes `bytes` to `file` through a temporary file in the same folder that
// is then renamed into place, so that a failed write leaves any earlier file
// as it was and no partial file behind. A failure is a ModelError naming the
// file and the reason.
void write_file_atomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace netrel
