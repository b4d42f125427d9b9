#pragma once

#include <array>
#include <cstdint>

#include "network.h"
#include "pathes.h"
#include "random.h"

namespace netrel {

inline constexpr std::uint8_t kNodeElement = 1;
inline constexpr std::uint8_t kTieElement = 2;

struct TFailElement {
    std::uint8_t kind = 0;  // kNodeElement or kTieElement
    std::int32_t j = 0;     // the node, or the larger node of a tie
    std::int32_t k = 0;     // the smaller node of a tie; 0 for a node
    double rate = 0;        // 0 once the element has failed in a trial
};

using TElementList = std::array<TFailElement, kMaxElements>;

struct TElementCounts {
    int n_elements = 0;
    int n_ties = 0;
};

// Lists every node on the paths of model.pathes, in order of first
// appearance, with its rate from network.jfr, then every tie between two
// listed nodes read from the cell below the diagonal of network.conn_matrix,
// with the rate network.frtie. Expects node_used, tie_used and `elements`
// cleared; prepare_fail_elements does that first.
TElementCounts list_fail_elements(TNetModel& model, const TNetwork& network, TElementList& elements);

TElementCounts prepare_fail_elements(TNetModel& model, const TNetwork& network, TElementList& elements);

// Cuts a failed element out of a matrix: a node's whole row and column
// (its diagonal cell included), or a tie's two cells.
void cut_element(TConnMatrix& matrix, const TFailElement& element);

// The same cut on neighbour sets, so that they keep answering for the matrix.
void cut_element(TNeighbourSets& neighbours, const TFailElement& element);

// The uniform value in (0, 1) made of two successive draws: 30 random bits.
inline double uniform_from_draws(int r1, int r2) {
    return (r1 * 32768.0 + r2 + 0.5) / 1073741824.0;
}

// The first working element (rate > 0) whose running sum of rates exceeds
// u * total_rate; if rounding leaves the sum short, the last working one.
// -1 when no element works.
int choose_element(double u, const TFailElement* elements, int n_elements, double total_rate);

// Makes one working element fail, chosen with probability rate / total_rate
// from two draws of `random`: cuts it out of `neighbours`, lowers total_rate
// by its rate and sets its rate to 0. Returns a copy taken after that.
// Expects a working element in the list.
TFailElement draw_failure(TRandom& random, TNeighbourSets& neighbours, double& total_rate,
                          TFailElement* work_elements, int n_elements);

}  // namespace netrel
