// The path search against a plain recursive enumeration of the simple paths.
//
// Input: a byte per cell (bit 0 makes a tie; a byte of 0xFE makes a cell of
// 2, which joins nothing), then the start and the end node.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "pathes.h"

namespace {

using namespace netrel;
using Path = std::vector<int>;

// Every simple path from the last node of `path` to `end`, in any order.
void enumerate(const TConnMatrix& matrix, int end, Path& path, std::vector<Path>& found) {
    const int at = path.back();
    if (at == end) {
        found.push_back(path);
        return;
    }
    for (int next = 0; next < kNodes; ++next) {
        if (matrix[cell(at, next)] != 1 || std::find(path.begin(), path.end(), next) != path.end()) continue;
        path.push_back(next);
        enumerate(matrix, end, path, found);
        path.pop_back();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader in(data, size);
    TConnMatrix matrix{};
    for (std::int32_t& c : matrix) {
        const std::uint8_t b = in.byte();
        c = b == 0xFE ? 2 : (b & 1);
    }
    const int start = in.byte() % kNodes;
    const int end = in.byte() % kNodes;

    static TPathList pathes;
    const int count = find_pathes(pathes, start, end, matrix);

    std::vector<Path> listed;
    for (int row = 0; row < count; ++row) {
        Path path;
        for (int i = 0; i < pathes.length(row); ++i) {
            const std::int32_t node = pathes.path(row)[i];
            FUZZ_CHECK(node >= 0 && node < kNodes, "row %d holds node %d", row, node);
            path.push_back(node);
        }
        FUZZ_CHECK(path.size() >= 2 && path.front() == start && path.back() == end, "row %d is not a path", row);
        listed.push_back(path);
    }

    std::vector<Path> expected;
    if (start != end) {
        Path path{start};
        enumerate(matrix, end, path, expected);
    }
    // Both list in ascending order of node numbers, so the lists are equal
    // as they stand; sorting them first tells a wrong order apart.
    std::vector<Path> sorted_listed = listed;
    std::sort(sorted_listed.begin(), sorted_listed.end());
    std::sort(expected.begin(), expected.end());
    FUZZ_CHECK(sorted_listed == expected, "%zu paths listed, %zu exist", listed.size(), expected.size());
    FUZZ_CHECK(std::is_sorted(listed.begin(), listed.end()), "the paths are not in ascending order");
    FUZZ_CHECK(path_exists(matrix, start, end) == (count > 0), "path_exists says otherwise of %d paths", count);
    return 0;
}
