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
    double rate = 0;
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

// The elements of a list that can still fail in one trial, arranged so that
// a failure draw costs a short scan: the working nodes with their own rates,
// and the working ties, which all share one rate. Both keep the list's order.
// An element of rate 0 never fails and is left out from the start.
struct TWorkingElements {
    std::array<std::uint8_t, kNodes> nodes{};          // indices into the list
    std::array<double, kNodes> node_rates{};
    std::array<std::uint8_t, kMaxElements> ties{};     // indices into the list
    int n_nodes = 0;
    int n_ties = 0;
    double node_rate_sum = 0;  // node_rates summed in order
    double tie_rate = 0;

    // The summed rate of the working elements. It is formed afresh from the
    // remaining rates, never by subtraction, so it is their sum to within its
    // own rounding: never negative, and 0 only when nothing can fail.
    double total_rate() const { return node_rate_sum + n_ties * tie_rate; }
};

TWorkingElements working_elements(const TFailElement* elements, int n_elements);

// The list index of the element whose share of the total rate holds
// u * total_rate(), u in [0, 1), as a running sum of the rates in list order
// finds it: the first one whose running sum exceeds the target. -1 when no
// element works.
int choose_element(double u, const TWorkingElements& working);

// Takes a working element out of the set; its index is the list's.
void remove_element(TWorkingElements& working, int index);

// Makes one working element fail, chosen with probability rate / total rate
// from two draws of `random`: cuts it out of `neighbours` and out of
// `working`. Returns its list index. Expects a working element.
int draw_failure(TRandom& random, TNeighbourSets& neighbours, TWorkingElements& working,
                 const TFailElement* elements);

}  // namespace netrel
