#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "trial_statistics.h"

namespace netrel {

inline constexpr int kNodes = 10;
inline constexpr int kMatrixCells = kNodes * kNodes;

// Every simple path between two different nodes of a ten-node network in
// which every pair is tied: the sum over k = 0..8 of 8! / (8 - k)!.
inline constexpr int kMaxPaths = 109601;
// One row beyond the last path is always written (it ends the list).
inline constexpr int kPathRows = kMaxPaths + 1;
inline constexpr int kHistSlots = 500;
inline constexpr int kMaxBars = kHistSlots - 1;
inline constexpr int kMaxTrials = 1000000;
// Ten nodes and the 45 ties that can join them.
inline constexpr int kMaxElements = kNodes + kNodes * (kNodes - 1) / 2;

using TConnMatrix = std::array<std::int32_t, kMatrixCells>;  // row-major
using TPathRow = std::array<std::int32_t, kNodes>;            // -1 after the last node
using TPathTable = std::vector<TPathRow>;                     // kPathRows rows

inline constexpr int cell(int row, int column) { return row * kNodes + column; }

// A network description: the connection matrix (only a cell holding exactly
// 1 is a tie), the node failure rates and the one failure rate of every tie.
// The model works on such values and reads no globals.
struct TNetwork {
    TConnMatrix conn_matrix{};
    std::array<double, kNodes> jfr{};
    double frtie = 0;

    bool operator==(const TNetwork&) const = default;
};

TConnMatrix default_conn_matrix();
std::array<double, kNodes> default_jfr();
inline constexpr double kDefaultFrtie = 2e-7;
TNetwork default_network();

// The program's one network, which the window, its settings dialog and the
// file commands edit; they hand it to the model as global_network(). It
// holds the built-in network from the start.
extern TConnMatrix conn_matrix;
extern std::array<double, kNodes> jfr;  // node failure rates
extern double frtie;                    // the failure rate of every tie

TNetwork global_network();
void set_global_network(const TNetwork& network);

// The repair intensity the program works with: a value above the upper
// bound becomes the bound, otherwise one below the lower bound becomes that.
inline constexpr double kMinRepairSpeed = 0.0001;
inline constexpr double kMaxRepairSpeed = 0.005;
inline double clamp_repair_speed(double speed) {
    if (speed > kMaxRepairSpeed) return kMaxRepairSpeed;
    if (speed < kMinRepairSpeed) return kMinRepairSpeed;
    return speed;
}

// Restores the built-in network; the program never calls it, tests do.
void reset_network();

// The run state: the parameters, the path tables and element flags of the
// latest run, and its results. The two path tables are 4.4 MB each, so they
// live on the heap; they are allocated here, once, and never during a run.
struct TNetModel {
    TNetModel();

    std::int32_t jstart = 0;
    std::int32_t jend = 9;
    std::int32_t nbars = 26;
    std::int32_t ntests = 5000;
    double repair_speed = 0.0005;
    // The threads the trials run on; the figures do not depend on it.
    std::int32_t threads = 1;
    double Tc = 0;
    double Tmax = 0;
    double Tmin = 0;
    double Trep = 0;
    double Kr = 0;
    bool with_repair = false;
    std::array<std::int32_t, kNodes> node_used{};
    std::array<std::array<std::int32_t, kNodes>, kNodes> tie_used{};  // [j][k], k < j
    TPathTable pathes;
    TPathTable pathes_init;
    // The histogram of the times to failure: heights of the intervals
    // 0..nbars-1, scaled so that the highest is 1, and the trials per slot.
    std::array<double, kHistSlots> hist{};
    std::array<std::int32_t, kHistSlots> hist_count{};
    // The reliability curve sampled at the left edge of every interval, from
    // which the bars are drawn (one more sample than bars, at most).
    std::array<double, kHistSlots> curve_samples{};
    // Events over all trials of the latest run.
    std::int64_t n_events = 0;
    // Failure intervals of the latest run drawn conditioned on staying below
    // the bound of an interval (the total rate below table_rate_floor()):
    // where there are any, the trials describe that bounded model rather
    // than the network's exact mean time to failure.
    std::int64_t capped_intervals = 0;
    // How far Tc may be off: the sample standard deviation of the times, the
    // standard error of Tc and Tc ± 1.96 SE; empty after a single trial.
    std::optional<double> Tc_sd;
    std::optional<double> Tc_se;
    std::optional<TInterval> Tc_ci95;
    // The trials' survival curve S(t) = #(T > t) / ntests with its 95 %
    // band, thinned for drawing; with repair, of the repair-mode times.
    std::vector<TSurvivalPoint> survival;
};

}  // namespace netrel
