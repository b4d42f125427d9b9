#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace netrel {

// Writes `bytes` to `file` as a careful editor saves: into a file without a
// name (O_TMPFILE) in the same folder, synced, then linked into place (over
// an earlier file through a short temporary name renamed onto it), and the
// folder synced after it. File systems without unnamed files get a named
// temporary file. A failed write leaves any earlier file as it was and no
// temporary file behind. Only a regular file is replaced: a folder, FIFO or
// device is refused, and a symbolic link is written through to its file.
// Names are taken relative to the open folder, so a path near the system's
// limit saves too. A failure is a ModelError naming the file and the reason,
// and the folder when it is the temporary file that cannot be created; a
// file beyond the process's size limit is such a failure («файл слишком
// велик»), not the end of the process by SIGXFSZ.
void write_file_atomically(const std::filesystem::path& file, std::string_view bytes);

// The same save in two steps, for a caller that must do something else
// between writing and replacing: the constructor writes and syncs the
// temporary file (and throws what that step would), commit() puts it in
// place. Destroyed without a commit, it leaves everything as it was.
class TPreparedFile {
public:
    TPreparedFile(const std::filesystem::path& file, std::string_view bytes);
    TPreparedFile(const TPreparedFile&) = delete;
    TPreparedFile& operator=(const TPreparedFile&) = delete;
    ~TPreparedFile();

    void commit();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace netrel
