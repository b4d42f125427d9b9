#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trial_statistics.h"

namespace netrel {

// A connection matrix describes exactly ten nodes.
inline constexpr int kNodes = 10;
inline constexpr int kMatrixCells = kNodes * kNodes;

// A network has from kMinNodes to kMaxNodes nodes. The bound keeps a node
// number, a tie count and an element index well inside 32 bits and every
// per-node table of the trials small enough to stay in cache; nothing else
// in the model depends on it.
inline constexpr int kMinNodes = 2;
inline constexpr int kMaxNodes = 4096;
// At most every pair of nodes is tied once.
inline constexpr int kMaxTies = 65536;
// Common causes: as many as nodes, one for a region around each, and their
// members over all of them bounded so that a network file stays readable.
inline constexpr int kMaxGroups = kMaxNodes;
inline constexpr int kMaxGroupMembers = 131072;

// Every simple path between two different nodes of a ten-node network in
// which every pair is tied: the sum over k = 0..8 of 8! / (8 - k)!.
inline constexpr int kMaxPaths = 109601;
inline constexpr int kHistSlots = 500;
inline constexpr int kMaxBars = kHistSlots - 1;
inline constexpr int kMaxTrials = 1000000;
// Ten nodes and the 45 ties that can join them.
inline constexpr int kMaxElements = kNodes + kNodes * (kNodes - 1) / 2;

using TConnMatrix = std::array<std::int32_t, kMatrixCells>;  // row-major

inline constexpr int cell(int row, int column) { return row * kNodes + column; }

inline constexpr double kDefaultFrtie = 2e-7;

// A ten-node network as its connection matrix describes it: only a cell
// holding exactly 1 is a tie, from the row's node to the column's; the node
// failure rates and the one failure rate of every tie. The settings
// dialog's grid and the 400-byte matrix file hold a network in this form.
struct TMatrixNetwork {
    TConnMatrix conn_matrix{};
    std::array<double, kNodes> jfr{};
    double frtie = 0;

    bool operator==(const TMatrixNetwork&) const = default;
};

// A place on the Earth, in degrees.
struct TPlace {
    double latitude = 0;
    double longitude = 0;

    bool operator==(const TPlace&) const = default;
};

struct TNode {
    double rate = 0;  // failures per unit of time
    std::string name;  // empty when the node has none
    std::optional<TPlace> place;
    // Repairs per unit of time for the availability; without one, the run's
    // own rate for every element.
    std::optional<double> repair_rate = std::nullopt;
    // The shape of its Weibull life; without one, the network's life_shape.
    std::optional<double> shape = std::nullopt;

    bool operator==(const TNode&) const = default;
};

// A tie between nodes a and b, both ways or, when one_way, from a to b only.
// Without a rate of its own it fails at the network's frtie.
struct TTie {
    std::int32_t a = 0;
    std::int32_t b = 0;
    bool one_way = false;
    std::optional<double> rate;
    std::optional<double> repair_rate = std::nullopt;  // as a node's
    std::optional<double> shape = std::nullopt;        // as a node's

    bool operator==(const TTie&) const = default;
};

// A common cause of failures (a shared duct, a region's disaster): it
// strikes once, at a constant rate of its own, and fails every one of its
// members that still works at that moment; members also fail on their own.
struct TGroup {
    std::string name;
    double rate = 0;
    std::vector<std::int32_t> nodes;  // ascending
    std::vector<std::int32_t> ties;   // indices into the network's ties, ascending

    bool operator==(const TGroup&) const = default;
};

// A cell of a connection matrix that is no tie and not 0 (a 2, a -1, a 1 on
// the diagonal): kept so that a ten-node network read from a matrix writes
// the same matrix back.
struct TKeptCell {
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::int32_t value = 0;

    bool operator==(const TKeptCell&) const = default;
};

// A network of any size: its nodes (numbered from 0 in this order) and its
// ties, at most one between two nodes. The model works on such values and
// reads no globals.
struct TNetwork {
    std::vector<TNode> nodes;
    std::vector<TTie> ties;
    // The rate of every tie that has none of its own; setting it sets them all.
    double frtie = kDefaultFrtie;
    std::vector<TKeptCell> kept_cells;  // ten-node networks only
    // The connection matrix's rule, for a ten-node network given as a matrix
    // (a matrix file, a version 1 network file, the matrix editor) that has
    // a tie held only in its cell above the diagonal, one way from the
    // smaller node to the larger: such a tie never fails. A tie given as a
    // tie (a version 2 file, a graph file) fails at its rate wherever it runs.
    bool matrix_rules = false;
    // Common causes, struck independently of each other and of the elements.
    std::vector<TGroup> groups;
    // The shape of the Weibull life of every element without one of its
    // own, with the mean of its rate's exponential life: scale
    // 1 / (rate Γ(1 + 1/shape)). 1 is the exponential life.
    double life_shape = 1;

    TNetwork() = default;
    // A ten-node network from its matrix: the ties in the order of their
    // lower cells (row 1 column 0, row 2 columns 0 and 1, ...), a pair whose
    // cell below the diagonal holds 1 from the row's node, one whose cell
    // above it alone does from the smaller node.
    TNetwork(const TMatrixNetwork& matrix);  // NOLINT: a matrix network is a network

    int n() const { return static_cast<int>(nodes.size()); }
    double tie_rate(const TTie& tie) const { return tie.rate ? *tie.rate : frtie; }
    // Whether every tie fails at one rate (true without ties).
    bool one_tie_rate() const;
    bool has_names() const;
    // Whether some node or tie has a repair rate of its own.
    bool has_repair_rates() const;
    // Whether every element fails on its own with an exponential life: no
    // groups, and every shape 1, as every run before groups and wear-out.
    bool independent_and_exponential() const;
    // Whether every element's life is exponential (every shape 1), groups or not.
    bool exponential_lives() const;
    double shape_of(const TNode& node) const { return node.shape ? *node.shape : life_shape; }
    double shape_of(const TTie& tie) const { return tie.shape ? *tie.shape : life_shape; }

    // The matrix form of a ten-node network whose ties share one rate: the
    // form the ten-node engine runs on. Empty for any other network.
    std::optional<TMatrixNetwork> matrix_network() const;
    // The connection matrix of a ten-node network (whatever its tie rates).
    std::optional<TConnMatrix> matrix() const;

    bool operator==(const TNetwork&) const = default;
};

// The forms of network the model runs differently, told apart in this one
// place. A ten-node network lists its failure elements from its paths, in
// order of first appearance; when its ties also share one rate, and its
// elements fail on their own with exponential lives, it runs on the
// ten-node engine, whose figures earlier versions of netrel gave. Any other
// network is general.
enum class TNetworkForm { ten_node_one_rate, ten_node, general };
TNetworkForm form_of(const TNetwork& network);
inline bool is_ten_node(const TNetwork& network) { return form_of(network) != TNetworkForm::general; }

// Whether every tie works both ways (a ten-node network: every pair of cells
// is both 1 or both something else).
bool ties_are_two_way(const TNetwork& network);

// Whether a tie can fail at all: not when the matrix's rules hold it
// perfect (TNetwork::matrix_rules).
bool tie_can_fail(const TNetwork& network, const TTie& tie);

TConnMatrix default_conn_matrix();
std::array<double, kNodes> default_jfr();
TMatrixNetwork default_matrix_network();
TNetwork default_network();

// Refuses, with a message that names the node or tie, a network the model
// cannot take: a node count outside kMinNodes..kMaxNodes, a tie whose ends
// are not nodes or are one node, a second tie between the same two nodes,
// and rates that are negative or not finite.
void check_network(const TNetwork& network);

// The repair intensity the program works with: a value above the upper
// bound becomes the bound, otherwise one below the lower bound becomes that.
inline constexpr double kMinRepairSpeed = 0.0001;
inline constexpr double kMaxRepairSpeed = 0.005;
inline double clamp_repair_speed(double speed) {
    if (speed > kMaxRepairSpeed) return kMaxRepairSpeed;
    if (speed < kMinRepairSpeed) return kMinRepairSpeed;
    return speed;
}

// The settings of one run, which the window, the command line, the network
// file and the tests share.
struct TRunSettings {
    // The start and end nodes of the paths.
    std::int32_t jstart = 0;
    std::int32_t jend = 9;
    // Trials of a run, and intervals of its histogram (its bars).
    std::int32_t ntests = 5000;
    std::int32_t nbars = 26;
    bool with_repair = false;
    double repair_speed = 0.0005;
    // The threads the trials run on; the figures do not depend on it.
    std::int32_t threads = 1;

    bool operator==(const TRunSettings&) const = default;
};

// The paths a search listed: path p is nodes[ends[p - 1] .. ends[p]), start
// node first. A search stops listing past a bound; `complete` then is
// false and `found` is the number reached.
struct TPathList {
    std::vector<std::int32_t> nodes;
    std::vector<std::int64_t> ends;
    bool complete = true;
    std::int64_t found = 0;

    int count() const { return static_cast<int>(ends.size()); }
    std::int64_t begin_of(int p) const { return p == 0 ? 0 : ends[static_cast<std::size_t>(p) - 1]; }
    int length(int p) const { return static_cast<int>(ends[static_cast<std::size_t>(p)] - begin_of(p)); }
    const std::int32_t* path(int p) const { return nodes.data() + begin_of(p); }
    void clear() {
        nodes.clear();
        ends.clear();
        complete = true;
        found = 0;
    }

    bool operator==(const TPathList&) const = default;
};

// What a run of trials found.
struct TRunResults {
    // The mean, smallest and largest time to failure, the mean repair
    // figure and the availability ratio.
    double Tc = 0;
    double Tmax = 0;
    double Tmin = 0;
    double Trep = 0;
    double Kr = 0;
    // The histogram of the times to failure: heights of the intervals
    // 0..nbars-1, scaled so that the highest is 1, and the trials per slot.
    std::array<double, kHistSlots> hist{};
    std::array<std::int32_t, kHistSlots> hist_count{};
    // The reliability curve sampled at the left edge of every interval, from
    // which the bars are drawn (one more sample than bars, at most).
    std::array<double, kHistSlots> curve_samples{};
    // Events over all trials.
    std::int64_t n_events = 0;
    // Failure intervals drawn conditioned on staying below the bound of an
    // interval (the total rate below table_rate_floor()): where there are
    // any, the trials describe that bounded model rather than the network's
    // exact mean time to failure.
    std::int64_t capped_intervals = 0;
    // How far Tc may be off: the sample standard deviation of the times, the
    // standard error of Tc and Tc ± 1.96 SE; empty after a single trial.
    std::optional<double> Tc_sd;
    std::optional<double> Tc_se;
    std::optional<TInterval> Tc_ci95;
    // The trials' survival curve S(t) = #(T > t) / ntests with its 95 %
    // band, thinned for drawing; with repair, of the repair-mode times.
    std::vector<TSurvivalPoint> survival;

    bool operator==(const TRunResults&) const = default;
};

// The run state: the settings, the paths of the latest run, and its
// results. A run replaces the paths and the results whole.
struct TNetModel {
    TRunSettings settings;
    TPathList pathes;
    TRunResults results;
};

}  // namespace netrel
