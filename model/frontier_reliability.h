#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "exact_figures.h"
#include "frontier_diagram.h"
#include "frontier_graph.h"

namespace netrel {

// The probability that the terminals work and are joined, exactly, by one
// frontier sweep over the network reduced to the blocks between the
// terminals. Every element works at time t with probability exp(-rate * t),
// independently. Built once; every evaluation reuses the diagram.
class TFrontierReliability final : public TReliabilityMethod {
public:
    // Refuses a bad graph or terminals, and a frontier too wide (see
    // frontier_diagram.h), with a ModelError; stops with one when *cancel
    // turns true, here and in every later sweep (checked once per level), so
    // the flag must outlive the object.
    TFrontierReliability(const TReliabilityGraph& graph, const TTerminals& terminals,
                         const std::atomic<bool>* cancel = nullptr);

    int width() const { return diagram_.width; }
    std::size_t states() const { return diagram_.nodes(); }
    const TReliabilityGraph& graph() const { return graph_; }
    // The elements of the input graph that can change the answer, ascending;
    // every other one has importance 0.
    const std::vector<int>& elements() const override { return reduced_.original; }
    TExactMethod method() const override { return TExactMethod::frontier; }

    // R(t) at every time (one sweep over the diagram for all of them).
    std::vector<double> reliability(const std::vector<double>& times) const override;
    // The same with each element's working probability given: p[element]
    // for the elements of the input graph (the others are not read).
    double reliability_with(const std::vector<double>& p) const;

    // The mean time to failure, the integral of R, with a relative error
    // below 1e-9; +infinity when R does not tend to 0.
    double mttf() const;
    TMeans means(bool each_perfect) const override;

    // The times at which R falls to 0.9, 0.5 and 0.1; empty when it never
    // does, 0 when the terminals are never joined.
    TLives lives() const override;

    TPointFigures figures_at(double t) const override;
    TStateValues evaluate_states(const TElementStates& states, bool importance, bool parted) const override;
    // Found on the contracted graph, whose chains break alike: every pair
    // while that takes at most kMaxPairCutWork, and every triple while that
    // takes at most kMaxTripleCutWork.
    TCutSetList cut_sets_at(double t, std::size_t most) const override;
    // The search of cut_sets_at, which does not depend on t, on the
    // builds' threads (thread_pool.h), kept for every later listing.
    void find_cut_sets() const override;
    TExactAvailability availability(const std::vector<double>& repair, double at) const override;

    // Availability with repair: every element fails at its rate and is
    // repaired at its repair rate (per element of the input graph, all
    // positive), independently, all working at 0.
    std::vector<double> point_availability(const std::vector<double>& repair, const std::vector<double>& times) const;
    struct TAvailability {
        double availability = 0;       // steady state
        double failure_frequency = 0;  // system failures per unit of time, steady state
        std::optional<double> mean_up_time, mean_down_time;  // empty when it never fails
    };
    TAvailability steady_availability(const std::vector<double>& repair) const;

    // Element probabilities at T points, for the reduced graph's elements:
    // p[e * T + j], q = 1 - p kept apart so that small ones keep their digits.
    struct TStates {
        int T = 0;
        std::vector<double> p, q;
    };
    // Per point: R and Q = 1 - R, each a sum of non-negative terms; with
    // importance, per reduced element and point, the Birnbaum importance
    // dR/dp; with `parted` also R and Q with the element up and down (sums
    // of non-negative terms, where 1 - R(up) would lose its digits).
    struct TValues {
        std::vector<double> R, Q;
        std::vector<double> R_up, R_down, Q_up, Q_down, birnbaum;
    };
    TValues evaluate(const TStates& states, bool importance, bool parted = false) const;
    static TValues zero_values(int T, int n, bool importance, bool parted);
    TStates states_at(const std::vector<double>& times) const;
    // The smallest summed rate of the working elements on a path of the
    // diagram to the 1 sink (every such set joins the terminals), and the
    // same with each reduced element's rate left out; 0 when the terminals
    // are joined by what never fails.
    struct TJoiningRates {
        double smallest = 0;
        std::vector<double> without;
    };
    TJoiningRates joining_rates() const;
    const TReducedGraph& reduced() const { return reduced_; }

    // The graph the diagram is swept over: the reduced graph with every
    // chain through nodes of two ties (no terminal) taken as one tie that
    // works when all of its nodes and ties do.
    const TReliabilityGraph& contracted() const { return contracted_; }
    const std::vector<int>& contracted_terminals() const { return contracted_terminals_; }
    // The reduced elements a contracted element stands for.
    const std::vector<int>& members(int contracted_element) const { return members_[contracted_element]; }
    void set_cancel(const std::atomic<bool>* cancel) override { cancel_ = cancel; }
    // The threads an evaluation of many points shares them out to; the
    // figures do not depend on their number.
    void set_threads(int threads) override { threads_ = threads; }

private:
    TValues evaluate_contracted(const TStates& states, bool importance, bool parted) const;
    // One sweep over the diagram for all of `states`' points.
    TValues sweep(const TStates& states, bool importance, bool parted) const;

    // The importance evaluation keeps every node's forward weights for its
    // backward pass only a segment of levels at a time: the weights of each
    // segment's first level (its checkpoint) are kept on the way forward,
    // and the rest formed again from them on the way back. Segments of about
    // sqrt(nodes x nodes per level) nodes keep the checkpoints and one
    // segment each near that, for one more forward pass.
    struct TSegment {
        int first_level = 0, last_level = 0;
        std::size_t checkpoint = 0;  // where its first level's weights begin, in nodes
    };
    void plan_segments();
    // The minimal cuts of the contracted graph, each of up to three
    // elements (-1 past its size), of up to `up_to` elements.
    struct TCuts {
        std::vector<std::array<int, 3>> cuts;
        int up_to = 1;
    };
    const TCuts& found_cuts() const;
    // Nodes whose weights an evaluation with importance keeps per point.
    std::size_t importance_nodes() const;

    TReliabilityGraph graph_;
    TTerminals terminals_;
    TReducedGraph reduced_;
    TReliabilityGraph contracted_;
    std::vector<int> contracted_terminals_;
    std::vector<std::vector<int>> members_;  // contracted element -> reduced elements
    TFrontierDiagram diagram_;
    std::vector<TSegment> segments_;
    std::size_t checkpoint_nodes_ = 0, segment_nodes_ = 0;  // all checkpoints; the largest segment
    mutable std::optional<TCuts> found_cuts_;
    // Per diagram node, whether it is the first (in node order) to reach
    // its down child, and its up child: the first writes the child's
    // forward weights, the others add to them.
    static constexpr std::uint8_t kLoFirst = 1, kHiFirst = 2;
    std::vector<std::uint8_t> first_reach_;
    const std::atomic<bool>* cancel_ = nullptr;
    int threads_ = 1;
};

// Cut sets of three are looked for only up to this much work (pairs of
// elements of the contracted graph times its size); beyond it the list stops
// at pairs and says so.
inline constexpr double kMaxTripleCutWork = 4e8;
// The same for pairs: the elements of the contracted graph squared.
inline constexpr double kMaxPairCutWork = 1e9;

}  // namespace netrel
