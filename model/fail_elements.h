#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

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
    std::int32_t tie = -1;  // a tie's index in the network

    bool operator==(const TFailElement&) const = default;
};

// An element as the reports name it: "node 3", "tie 4-1".
std::string element_name(const TFailElement& element);

using TElementList = std::vector<TFailElement>;

int tie_count(const TElementList& elements);

// The element's number among all of a network's, which the exact methods
// use too: node v is v, tie i is n + i.
inline int element_id(const TFailElement& element, int n_nodes) {
    return element.kind == kNodeElement ? element.j : n_nodes + element.tie;
}

// The failure elements between start and end: the nodes and ties that lie
// on some simple path from one to the other, nodes by number, then ties by
// their larger and then smaller node, the order every report lists them in.
// With ties both ways only, they are those of the blocks (biconnected
// components) on the way from start to end; with a one-way tie they are
// found by a search over the paths, which gives up past kMaxSearchSteps
// with a ModelError. A ten-node network takes every tie between two of
// those nodes that can fail (tie_can_fail): given as a matrix, a tie only
// from the smaller node to the larger never fails. None when start = end
// or no path joins them.
TElementList elements_between(const TNetwork& network, int start, int end);

// The same elements in the order the trials draw them from: a ten-node
// network lists its nodes in order of first appearance on `pathes` (its
// search's complete list); any other network as elements_between does.
TElementList fail_elements(const TNetwork& network, int start, int end, const TPathList& pathes);

// Cuts a failed element out of a matrix: a node's whole row and column
// (its diagonal cell included), or a tie's two cells.
void cut_element(TConnMatrix& matrix, const TFailElement& element);

// The same cut on neighbour sets, so that they keep answering for the matrix.
inline void cut_element(TNeighbourSets& neighbours, const TFailElement& element) {
    if (element.kind == kNodeElement) {
        // The node's own set is emptied after the masking: a narrow store
        // just before the wide loads of the masking would stall them.
        const auto keep = static_cast<std::uint16_t>(~(1u << element.j));
        for (auto& set : neighbours) set &= keep;
        neighbours[element.j] = 0;
    } else {
        neighbours[element.j] &= static_cast<std::uint16_t>(~(1u << element.k));
        neighbours[element.k] &= static_cast<std::uint16_t>(~(1u << element.j));
    }
}

// The uniform value in (0, 1) made of two successive draws: 30 random bits.
inline double uniform_from_draws(int r1, int r2) {
    return (r1 * 32768.0 + r2 + 0.5) / 1073741824.0;
}

// Ties are moved up a word at a time (see remove_working), so their array
// has room for the last word to run past the last tie.
inline constexpr int kTieMoveWidth = sizeof(std::uint64_t);
inline constexpr int kTieSlots = kMaxElements + kTieMoveWidth - 1;

// The elements of a list that can still fail in one trial, arranged so that
// a failure draw costs a few comparisons: the nodes with the running sums of
// their rates, and the working ties, which all share one rate. Both keep the
// list's order. An element of rate 0 never fails and is left out from the
// start.
//
// A node keeps its slot when it fails: its rate becomes 0, so its running
// sum equals the one before it and no target can pick it, and the sums of
// the others are the very sums they would have without it, since adding 0
// changes no sum. A failed tie is taken out of `ties`, the ties after it
// moving up.
struct TWorkingElements {
    std::array<double, kNodes> node_sums{};          // running sums; +inf past the last slot
    std::array<double, kNodes> node_rates{};         // 0 once the slot's node has failed
    std::array<std::uint8_t, kNodes> nodes{};        // the slots' indices into the list
    std::array<std::uint8_t, kTieSlots> ties{};      // indices into the list
    int n_slots = 0;                                 // the nodes of the list with a rate above 0
    int n_ties = 0;
    double tie_rate = 0;

    double node_rate_sum() const { return n_slots > 0 ? node_sums[n_slots - 1] : 0.0; }

    // The summed rate of the working elements. It is formed from the
    // remaining rates, never by subtraction, so it is their sum to within its
    // own rounding: never negative, and 0 only when nothing can fail.
    double total_rate() const { return node_rate_sum() + n_ties * tie_rate; }
};

// Expects every tie of the list to have the same rate, as list_fail_elements
// gives them.
TWorkingElements working_elements(const TFailElement* elements, int n_elements);

// Where a chosen element stands: a slot in `nodes` or a position in `ties`.
struct TChoice {
    bool tie = false;
    int position = -1;
};

// The last slot of a working node; -1 when none works.
int last_working_node(const TWorkingElements& working);

// The element whose share of the total rate holds u * total_rate(), u in
// [0, 1), as a running sum of the rates in list order finds it: the first
// one whose running sum exceeds the target. Position -1 when nothing works.
inline TChoice choose_working(double u, const TWorkingElements& working) {
    const double node_sum = working.node_rate_sum();
    const double target = u * (node_sum + working.n_ties * working.tie_rate);
    if (target < node_sum || working.n_ties == 0) {
        int before = 0;  // running sums not above the target
        for (int p = 0; p < kNodes; ++p) before += working.node_sums[p] <= target;
        // A target that rounding put at the very end of the sum takes the last.
        return {false, before < working.n_slots ? before : last_working_node(working)};
    }
    // The ties' running sum goes up by tie_rate a step, so the tie whose
    // step holds the target is found by one division; rounding may point
    // one past the last.
    const double steps = (target - node_sum) / working.tie_rate;
    const int last = working.n_ties - 1;
    return {true, steps < last ? static_cast<int>(steps) : last};
}

// Takes the chosen element out; the running sums from its slot on are
// formed anew. The ties after a failed tie move up a word at a time: a loop
// of single bytes became a call to memmove, which cost more than the few
// bytes it moves.
inline void remove_working(TWorkingElements& working, TChoice c) {
    if (c.tie) {
        const int n = working.n_ties;
        for (int p = c.position; p < n - 1; p += kTieMoveWidth) {
            std::uint64_t moved;
            std::memcpy(&moved, &working.ties[static_cast<std::size_t>(p) + 1], sizeof moved);
            std::memcpy(&working.ties[static_cast<std::size_t>(p)], &moved, sizeof moved);
        }
        working.n_ties = n - 1;
        return;
    }
    working.node_rates[c.position] = 0;
    double sum = c.position > 0 ? working.node_sums[c.position - 1] : 0.0;
    for (int p = c.position; p < working.n_slots; ++p) {
        sum += working.node_rates[p];
        working.node_sums[p] = sum;
    }
}

[[noreturn]] void throw_nothing_can_fail();

// Makes one working element fail, chosen with probability rate / total rate
// from two draws of `random`: cuts it out of `neighbours` and out of
// `working`. Returns its list index. Expects a working element.
inline int draw_failure(TRandom& random, TNeighbourSets& neighbours, TWorkingElements& working,
                        const TFailElement* elements) {
    const int r1 = random.draw();
    const int r2 = random.draw();
    const TChoice c = choose_working(uniform_from_draws(r1, r2), working);
    if (c.position < 0) throw_nothing_can_fail();
    const int index = c.tie ? working.ties[c.position] : working.nodes[c.position];
    cut_element(neighbours, elements[index]);
    remove_working(working, c);
    return index;
}

}  // namespace netrel
