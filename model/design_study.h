#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "network.h"
#include "trials.h"

namespace netrel {

// Design questions, answered exactly: where one more tie helps most, and
// how well every pair of nodes is joined. Each candidate or pair is one
// more question of the network (an exact model of its own), so the figures
// are those a single exact analysis of that question gives.

// The mean Earth radius of the great-circle distances, in km.
inline constexpr double kEarthRadiusKm = 6371.0;

// The great-circle distance between two places, in km.
double great_circle_km(const TPlace& a, const TPlace& b);

// The distance from a place to the great-circle arc between two others (the
// shorter arc), in km.
double arc_distance_km(const TPlace& point, const TPlace& a, const TPlace& b);

// One regional group around every node with a place, striking at `rate`:
// every placed node within `radius_km` of it (by great circle), every tie
// with an end among those nodes, and every tie between two placed nodes
// whose arc passes within the radius of it. Named «район NAME» (the node's
// name, else its number); nodes without a place are in none. Refuses a
// network without places, and a radius or rate that is not a positive
// finite number, with a ModelError.
std::vector<TGroup> regional_groups(const TNetwork& network, double radius_km, double rate);
// What regional_groups refuses, without forming the groups: a radius or
// rate that is not a positive finite number, a network without places.
void check_regional(const TNetwork& network, double radius_km, double rate);

// Which pairs of nodes not yet tied are candidates for a new tie: those at
// most `hops` ties apart in the network, or at most `km` apart by great
// circle (nodes with places only).
struct TCandidateRule {
    enum class TKind { hops, km };
    TKind kind = TKind::hops;
    double bound = 2;
};

// The candidates in the fixed order of a study: by their smaller node, then
// by the larger, each as {smaller, larger}. Refuses a km rule on a network
// whose nodes have no places, and a bound that is not a positive number,
// with a ModelError.
std::vector<std::pair<int, int>> candidate_ties(const TNetwork& network, const TCandidateRule& rule);

// Part of a study for one of several independent processes: the items (the
// candidates or pairs in their fixed order) whose index is `index` modulo
// `count`; the whole study is 0 of 1.
struct TShard {
    int index = 0;
    int count = 1;

    bool holds(std::int64_t item) const { return item % count == index; }
};

// The network with one more tie, both ways, at `rate`.
TNetwork with_tie(const TNetwork& network, std::pair<int, int> ends, double rate);

// The effect of one added tie on the question from start to end.
struct TAddedTie {
    std::pair<int, int> ends;
    double mttf = 0;
    double R_at = 0;
    double mttf_gain = 0;  // over the network as it is
    double R_gain = 0;
};

struct TTieRanking {
    double mttf = 0;  // of the network as it is
    double R_at = 0;
    std::int64_t candidate_count = 0;  // of the whole study, every shard's
    // This shard's candidates, by mean gain, largest first; equal gains by
    // their ends.
    std::vector<TAddedTie> added;
};

// What a study is asked besides the network.
struct TTieStudy {
    int start = 0;
    int end = 1;
    double at = 0;
    TCandidateRule rule;
    std::optional<double> rate;  // of every new tie; the network's tie rate without it
    TShard shard;
};

// Ranks every candidate of the shard on `threads` threads, with the same
// figures for any number; `control` reaches every candidate (its progress
// counts candidates). Refuses with a ModelError a network with a one-way
// tie (the new ties work both ways), a bad rate or shard, and a question
// the exact model refuses, saying which.
TTieRanking rank_added_ties(const TNetwork& network, const TTieStudy& study, int threads,
                            const TRunControl& control = {});

// A greedy plan of `steps` new ties: each step adds the candidate (from the
// network's own list) that gains the most given the ties added before.
struct TPlanStep {
    std::pair<int, int> ends;
    double mttf = 0;
    double R_at = 0;
};
std::vector<TPlanStep> plan_added_ties(const TNetwork& network, const TTieStudy& study, int steps, int threads,
                                       const TRunControl& control = {});

// Every unordered pair u < v: the exact R(at) and mean time to failure of
// the question from u to v, 0 for a pair in two components.
struct TPairFigures {
    std::pair<int, int> ends;
    double R_at = 0;
    double mttf = 0;
};
struct TPairStudy {
    std::int64_t pair_count = 0;      // of the whole study
    std::vector<TPairFigures> pairs;  // this shard's, in order of (u, v)
    // The mean of R(at) over the shard's pairs: over all pairs, the
    // average two-terminal reliability.
    double attr = 0;
};
TPairStudy study_all_pairs(const TNetwork& network, double at, const TShard& shard, int threads,
                           const TRunControl& control = {});

// Every node's mean R(at) to the other nodes over the pairs of a study that
// hold it (all of them, for the whole study): how well it is joined to the
// rest of the network. NaN for a node in none of the pairs.
std::vector<double> node_mean_reliability(const TPairStudy& study, int nodes);

// Refuses a shard other than 0 <= index < count, with a ModelError.
void check_shard(const TShard& shard);

}  // namespace netrel
