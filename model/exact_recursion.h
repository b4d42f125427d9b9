#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "exact_figures.h"
#include "fail_elements.h"
#include "network.h"

namespace netrel {

// The recursion over the sets of nodes reached from the start: exact for
// any ties, one-way ones too, with a work of about m 3^(m - 1) for m nodes
// on the paths between start and end, so it takes at most kMaxRecursionNodes.
inline constexpr int kMaxRecursionNodes = 16;

// The recursion's work for m nodes on the paths.
double recursion_work(int path_nodes);

class TRecursionStructure;

// Built for one start and end over their failure elements (elements_between
// of a network that check_network accepts): those elements' nodes hold the
// paths, the others never change whether the end is reached. Refuses more
// than kMaxRecursionNodes nodes with a ModelError. Its per-element figures
// are in the order of `elements`. It checks *cancel between the points of
// its means and lives, and then stops with TRunCancelled.
class TRecursionReliability final : public TReliabilityMethod {
public:
    TRecursionReliability(const TNetwork& network, int start, int end, const TElementList& elements,
                          const std::atomic<bool>* cancel = nullptr);
    ~TRecursionReliability() override;

    // The simple paths from start to end.
    std::int64_t paths() const;

    TExactMethod method() const override { return TExactMethod::recursion; }
    const std::vector<int>& elements() const override { return ids_; }
    std::vector<double> reliability(const std::vector<double>& times) const override;
    TMeans means(bool each_perfect) const override;
    TLives lives() const override;
    TPointFigures figures_at(double t) const override;
    TStateValues evaluate_states(const TElementStates& states, bool importance, bool parted) const override;
    TCutSetList cut_sets_at(double t, std::size_t most) const override;
    TExactAvailability availability(const std::vector<double>& repair, double at) const override;
    void set_cancel(const std::atomic<bool>* cancel) override { cancel_ = cancel; }
    // Fast wherever it is chosen, the recursion runs on one.
    void set_threads(int) override {}

private:
    std::unique_ptr<TRecursionStructure> s_;
    std::vector<int> ids_;
    int n_nodes_ = 0;
    const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace netrel
