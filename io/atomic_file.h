#pragma once

#include <filesystem>
#include <string_view>

namespace netrel {

// Writes `bytes` to `file` as a careful editor saves: into a temporary file
// with a short unique name in the same folder, synced, then renamed into
// place, and the folder synced after the rename. A failed write leaves any
// earlier file as it was and no temporary file behind. A failure is a
// ModelError naming the file and the reason, and the folder when it is the
// temporary file that cannot be created.
void write_file_atomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace netrel
