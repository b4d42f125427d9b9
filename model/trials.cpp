#include "trials.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fail_elements.h"
#include "model_error.h"
#include "pathes.h"
#include "thread_pool.h"
#include "trial_statistics.h"

namespace netrel {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kLongestInterval = std::nextafter(kMaxInterval, 0.0);

}  // namespace

double checked_log(double x) {
    if (x == 0.0) throw ModelError(kDivisionByZeroMessage);
    if (!(x > 0.0)) throw ModelError(kInvalidOperationMessage);
    return std::log(x);
}

const TExponentialDraws& exponential_draws() {
    static const TExponentialDraws table = [] {
        TExponentialDraws values{};
        for (int r = 0; r <= kRandomMax; ++r) values[r] = std::max(0.0, -checked_log((r + 0.00001) / kRandomMax));
        return values;
    }();
    return table;
}

double table_rate_floor() {
    static const double floor = [] {
        const double longest = exponential_draws()[0];  // the table falls with r
        double rate = longest / kMaxInterval;
        while (!(longest / rate < kMaxInterval)) rate = std::nextafter(rate, kInfinity);
        while (longest / std::nextafter(rate, 0.0) < kMaxInterval) rate = std::nextafter(rate, 0.0);
        return rate;
    }();
    return floor;
}

double conditioned_interval(double u, double rate) {
    // 1 - exp(-x) and ln(1 - x) through expm1 and log1p, which keep their
    // precision for the tiny x of tiny rates, where the interval is nearly
    // uniform below kMaxInterval.
    const double below_bound = -std::expm1(-rate * kMaxInterval);
    const double h = -std::log1p(-u * below_bound) / rate;
    // Rounding alone can reach the bound.
    return h < kMaxInterval ? h : kLongestInterval;
}

namespace {

bool is_valid_rate(double rate) { return std::isfinite(rate) && rate >= 0; }

}  // namespace

void check_run_settings(const TNetwork& network, const TRunSettings& settings) {
    // Without a node count in range the ends have no range to lie in.
    if (network.n() < kMinNodes || network.n() > kMaxNodes) check_network(network);
    check_ends(settings.start, settings.end, network.n());
    if (settings.trials < 0 || settings.trials > kMaxTrials)
        throw ModelError("Количество опытов должно быть от 0 до 1000000 (задано " + std::to_string(settings.trials) +
                         ")");
    if (settings.intervals < 0 || settings.intervals > kMaxBars)
        throw ModelError("Количество интервалов должно быть от 0 до 499 (задано " +
                         std::to_string(settings.intervals) + ")");
    check_network(network);
    if (!(std::isfinite(settings.repair_speed) && settings.repair_speed > 0))
        throw ModelError("Интенсивность восстановления должна быть положительным конечным числом");
    check_thread_count(settings.threads);
}

void check_ends(int jstart, int jend, int n_nodes) {
    const std::string range = "от 0 до " + std::to_string(n_nodes - 1);
    if (jstart < 0 || jstart >= n_nodes)
        throw ModelError("Начальная вершина должна быть " + range + " (задано " + std::to_string(jstart) + ")");
    if (jend < 0 || jend >= n_nodes)
        throw ModelError("Конечная вершина должна быть " + range + " (задано " + std::to_string(jend) + ")");
}

void check_node_rate(int node, double rate) {
    if (!is_valid_rate(rate))
        throw ModelError("Интенсивность отказов вершины " + std::to_string(node) +
                         " должна быть неотрицательным конечным числом");
}

void check_total_rate(double total_rate) {
    if (!std::isfinite(total_rate))
        throw ModelError("Суммарная интенсивность отказов элементов не является конечным числом");
}

void check_thread_count(int threads) {
    if (threads < 1 || threads > kMaxThreads)
        throw ModelError("Количество потоков должно быть от 1 до " + std::to_string(kMaxThreads) + " (задано " +
                         std::to_string(threads) + ")");
}

int histogram_slot(int nbars, double time, double Tmax) {
    if (Tmax == 0.0) checked_div(nbars * time, Tmax);  // always throws
    if (time >= Tmax) return nbars;
    const double quotient = nbars * time / Tmax;
    if (!(quotient > 0)) return 0;
    // Only the longest time belongs to the extra slot, whatever the rounding
    // of a time just below it.
    return quotient < nbars - 1 ? static_cast<int>(quotient) : std::max(nbars - 1, 0);
}

void scale_histogram(const std::array<std::int32_t, kHistSlots>& hist_count, int nbars, int ntests,
                     std::array<double, kHistSlots>& hist) {
    double highest = 0;
    int mode = 0;
    for (int i = 0; i < nbars; ++i) {
        if (hist_count[i] != 0) hist[i] = checked_div(hist_count[i], ntests);
        if (hist[i] > highest) {
            highest = hist[i];
            mode = i;
        }
    }
    for (int i = 0; i < nbars; ++i) {
        if (i < mode && hist[i] < highest) hist[i] = highest;
        hist[i] = checked_div(hist[i], highest);
    }
}

double bounded_interval(int r1, int r2, double rate) {
    if (rate == 0) throw ModelError(kDivisionByZeroMessage);
    return conditioned_interval(uniform_from_draws(r1, r2), rate);
}

namespace {

// What the event loop of every trial reads, whichever the engine.
struct TLoopSettings {
    bool with_repair = false;
    double repair_speed = 0;
    const TExponentialDraws* draws = nullptr;
    double rate_floor = 0;
};

[[noreturn]] void throw_too_many_events() {
    throw ModelError("Опыт не закончился за " + std::to_string(kMaxEventsPerTrial) +
                     " событий: восстановление почти всегда опережает отказы, интенсивности отказов "
                     "слишком малы по сравнению с интенсивностью восстановления");
}

struct TBlockCounts {
    std::int64_t events = 0;
    std::int64_t conditioned = 0;  // intervals drawn below the bound
};

// What an engine keeps of the failures of one trial: start_trial() brings
// back the unbroken network and says whether the ends are joined in it,
// total_rate() is the summed rate of the working elements, and fail() makes
// one of them fail, chosen by its rate from two draws, and says whether the
// ends are still joined.
template <class T>
concept FailureBookkeeping = requires(T failures, TRandom& random) {
    { failures.start_trial() } -> std::same_as<bool>;
    { std::as_const(failures).total_rate() } -> std::same_as<double>;
    { failures.fail(random) } -> std::same_as<bool>;
};

// Trials first..last-1, drawing from `random`; returns their events and
// their conditioned intervals. Every event draws its interval and its repair
// time, and fails an element unless repair holds the failure back; the
// trial ends when the ends are no longer joined.
template <FailureBookkeeping TFailures>
TBlockCounts run_block(const TLoopSettings& loop, TFailures& failures, TRandom random, int first, int last,
                       double* fail_time, double* repair_time) {
    const TExponentialDraws& draws = *loop.draws;
    std::int64_t events = 0;
    std::int64_t conditioned = 0;
    for (int t = first; t < last; ++t) {
        bool connected = failures.start_trial();
        double T = 0;
        double longest_repair = 0;
        const std::int64_t events_before = events;
        while (connected) {
            const double h = draw_interval(random, failures.total_rate(), draws, loop.rate_floor, conditioned);
            const double g = draws[random.draw()] / loop.repair_speed;
            if (!loop.with_repair || g >= h) connected = failures.fail(random);
            T += h;
            if (longest_repair < g) longest_repair = g;
            if (++events - events_before == kMaxEventsPerTrial) [[unlikely]]
                throw_too_many_events();
        }
        fail_time[t] = T;
        repair_time[t] = longest_repair;
    }
    return {events, conditioned};
}

// The ten-node engine's bookkeeping: the working elements and the neighbour
// sets of the matrix with the failed elements cut out. The trials never list
// paths again: after a failure they only ask whether the ends are still
// joined, which the neighbour sets answer.
class TTenNodeFailures {
public:
    struct TStart {
        const TFailElement* elements = nullptr;
        TWorkingElements working;
        TNeighbourSets neighbours{};
        bool connected = false;
        int jstart = 0;
        int jend = 0;
    };

    explicit TTenNodeFailures(const TStart& start) : start_(start) {}

    bool start_trial() {
        working_ = start_.working;
        neighbours_ = start_.neighbours;
        return start_.connected;
    }

    double total_rate() const { return working_.total_rate(); }

    bool fail(TRandom& random) {
        draw_failure(random, neighbours_, working_, start_.elements);
        return path_exists(neighbours_, start_.jstart, start_.jend);
    }

private:
    const TStart& start_;
    TWorkingElements working_;
    TNeighbourSets neighbours_{};
};

// The rates of the elements and their sums, eight to a sum, level by level
// up to the total: for 4096 elements a change costs four sums of eight, a
// choice four scans of at most eight. Every sum is formed anew from its parts,
// never by subtraction, so the total stays the sum of the working rates and
// is 0 only when none is left.
class TRateTree {
public:
    static constexpr int kFan = 8;

    explicit TRateTree(const std::vector<double>& rates) {
        std::size_t width = kFan;
        while (width < rates.size()) width *= kFan;
        for (std::size_t size = width; size >= 1; size /= kFan) {
            offsets_.push_back(sums_.size());
            sums_.resize(sums_.size() + size, 0.0);
            if (size == 1) break;
        }
        std::copy(rates.begin(), rates.end(), sums_.begin());
        for (std::size_t level = 1; level < offsets_.size(); ++level) {
            const std::size_t size = (offsets_.size() > level + 1 ? offsets_[level + 1] : sums_.size()) - offsets_[level];
            for (std::size_t i = 0; i < size; ++i) sums_[offsets_[level] + i] = sum_of(level - 1, i);
        }
    }

    double total() const { return sums_.back(); }
    std::size_t size() const { return sums_.size(); }

    // Makes this tree equal to `other`, a tree of the same rates.
    void copy_from(const TRateTree& other) { std::copy(other.sums_.begin(), other.sums_.end(), sums_.begin()); }

    void set(int element, double rate) {
        std::size_t i = static_cast<std::size_t>(element);
        sums_[i] = rate;
        for (std::size_t level = 1; level < offsets_.size(); ++level) {
            i /= kFan;
            sums_[offsets_[level] + i] = sum_of(level - 1, i);
        }
    }

    // The element whose share of the total holds `target`, as a running sum
    // of the rates in element order finds it; never one that cannot fail.
    int choose(double target) const {
        std::size_t i = 0;
        for (std::size_t level = offsets_.size() - 1; level-- > 0;) {
            const double* parts = &sums_[offsets_[level] + i * kFan];
            int chosen = -1;
            for (int k = 0; k < kFan; ++k) {
                if (!(parts[k] > 0)) continue;
                chosen = k;
                if (target < parts[k]) break;
                target -= parts[k];
            }
            i = i * kFan + static_cast<std::size_t>(chosen);
        }
        return static_cast<int>(i);
    }

private:
    // Pairwise, so that the additions do not wait on each other.
    double sum_of(std::size_t level, std::size_t i) const {
        const double* parts = &sums_[offsets_[level] + i * kFan];
        return ((parts[0] + parts[1]) + (parts[2] + parts[3])) + ((parts[4] + parts[5]) + (parts[6] + parts[7]));
    }

    std::vector<double> sums_;
    std::vector<std::size_t> offsets_;
};

// What every trial of a run on any network starts from: the elements, the
// arcs between element nodes, and one path from start to end.
struct TGeneralStart {
    std::vector<double> rates;               // per element
    std::vector<std::int32_t> element_node;  // per element: its node, or -1
    std::vector<std::int32_t> element_tie;   // per element: its tie, or -1
    std::vector<std::uint8_t> node_usable;   // per node: an element node
    TArcs arcs;                              // between element nodes only
    TRateTree tree{{}};                      // of every element's rate
    std::vector<std::int32_t> path;          // nodes from start to end; empty when not joined
    std::vector<std::int32_t> path_ties;     // path_ties[i] joins path[i] and path[i + 1]
};

// The storage of one block of trials, made before its first trial.
struct TGeneralState {
    TRateTree tree;
    std::vector<std::uint8_t> node_up, tie_up;
    std::vector<std::int32_t> failed;
    std::vector<std::int32_t> path, path_ties, new_path, new_ties;
    std::vector<std::int32_t> node_position, tie_position;  // on the path, or -1
    std::vector<std::uint32_t> stamp;
    std::uint32_t generation = 0;
    std::vector<std::int32_t> parent, parent_tie, queue;

    explicit TGeneralState(const TGeneralStart& s, int n_nodes, int n_ties)
        : tree(s.tree),
          node_up(s.node_usable),
          tie_up(static_cast<std::size_t>(n_ties), 1),
          node_position(static_cast<std::size_t>(n_nodes), -1),
          tie_position(static_cast<std::size_t>(n_ties), -1),
          stamp(static_cast<std::size_t>(n_nodes), 0),
          parent(static_cast<std::size_t>(n_nodes), -1),
          parent_tie(static_cast<std::size_t>(n_nodes), -1) {
        failed.reserve(s.rates.size());
        for (auto* v : {&path, &path_ties, &new_path, &new_ties, &queue}) v->reserve(static_cast<std::size_t>(n_nodes) + 1);
        set_path(s.path, s.path_ties);
    }

    void set_path(const std::vector<std::int32_t>& nodes, const std::vector<std::int32_t>& ties) {
        clear_marks();
        path.assign(nodes.begin(), nodes.end());
        path_ties.assign(ties.begin(), ties.end());
        set_marks();
    }

    void clear_marks() {
        for (const std::int32_t v : path) node_position[v] = -1;
        for (const std::int32_t t : path_ties) tie_position[t] = -1;
    }

    void set_marks() {
        for (std::size_t i = 0; i < path.size(); ++i) node_position[path[i]] = static_cast<std::int32_t>(i);
        for (std::size_t i = 0; i < path_ties.size(); ++i) tie_position[path_ties[i]] = static_cast<std::int32_t>(i);
    }
};

// After a failure at path position `at` (a node there, or with `tie` the tie
// from path[at] to path[at + 1]): a new path that keeps the part before the
// failure up to some node and joins the part after it, or false when the end
// can no longer be reached. One breadth-first search starts next to the
// failure and takes in kept nodes further back only when it runs out of
// nodes, so a detour is found near the failure, and a network that is cut
// is searched once.
bool mend_path(const TGeneralStart& s, TGeneralState& w, int at, bool tie) {
    const int last = static_cast<int>(w.path.size()) - 1;
    if (!tie && (at == 0 || at == last)) return false;
    const int prefix_end = tie ? at : at - 1;  // the last node kept before the failure
    const int suffix_begin = at + 1;
    ++w.generation;
    w.queue.clear();
    int next_source = prefix_end;
    int batch = 1;
    std::size_t q = 0;
    for (;;) {
        if (q == w.queue.size()) {
            if (next_source < 0) return false;
            // Kept nodes not yet taken in are not entered: a detour that
            // passed through one would revisit it.
            for (const int low = std::max(0, next_source - batch + 1); next_source >= low; --next_source) {
                const int v = w.path[next_source];
                w.stamp[v] = w.generation;
                w.parent[v] = -1;
                w.queue.push_back(v);
            }
            batch *= 4;
        }
        const int x = w.queue[q++];
        for (int a = s.arcs.first[x]; a < s.arcs.first[x + 1]; ++a) {
            const int y = s.arcs.to[a];
            const int t = s.arcs.tie[a];
            if (!w.tie_up[t] || !w.node_up[y] || w.stamp[y] == w.generation) continue;
            const int position = w.node_position[y];
            if (position >= 0 && position <= prefix_end) continue;
            if (position >= suffix_begin) {
                // The kept part up to the root of x, the detour, then the rest
                // from y on; only the nodes from the root on change places.
                int root = x;
                while (w.parent[root] >= 0) root = w.parent[root];
                const int kept = w.node_position[root];
                for (int i = kept + 1; i < position; ++i) w.node_position[w.path[i]] = -1;
                for (int i = kept; i < position; ++i) w.tie_position[w.path_ties[i]] = -1;
                w.new_path.clear();
                w.new_ties.clear();
                for (int z = x; z != root; z = w.parent[z]) {
                    w.new_path.push_back(z);
                    w.new_ties.push_back(w.parent_tie[z]);
                }
                std::reverse(w.new_path.begin(), w.new_path.end());
                std::reverse(w.new_ties.begin(), w.new_ties.end());
                w.new_ties.push_back(t);
                const auto first = static_cast<std::ptrdiff_t>(kept + 1);
                w.path.erase(w.path.begin() + first, w.path.begin() + position);
                w.path.insert(w.path.begin() + first, w.new_path.begin(), w.new_path.end());
                w.path_ties.erase(w.path_ties.begin() + kept, w.path_ties.begin() + position);
                w.path_ties.insert(w.path_ties.begin() + kept, w.new_ties.begin(), w.new_ties.end());
                // Positions from the root on are written anew; the suffix moved
                // unless the detour is as long as what it replaced.
                const bool moved = static_cast<int>(w.new_path.size()) + 1 != position - kept;
                const std::size_t end_nodes = moved ? w.path.size() : static_cast<std::size_t>(kept) + 1 + w.new_path.size();
                for (std::size_t i = static_cast<std::size_t>(kept) + 1; i < end_nodes; ++i)
                    w.node_position[w.path[i]] = static_cast<std::int32_t>(i);
                const std::size_t end_ties = moved ? w.path_ties.size() : static_cast<std::size_t>(kept) + w.new_ties.size();
                for (std::size_t i = static_cast<std::size_t>(kept); i < end_ties; ++i)
                    w.tie_position[w.path_ties[i]] = static_cast<std::int32_t>(i);
                return true;
            }
            w.stamp[y] = w.generation;
            w.parent[y] = x;
            w.parent_tie[y] = t;
            w.queue.push_back(y);
        }
    }
}

// The bookkeeping of any network: the working elements in a rate tree, and
// one working path, mended when a failure hits it.
class TGeneralFailures {
public:
    TGeneralFailures(const TGeneralStart& start, TGeneralState& state) : s_(start), w_(state) {}

    // The previous trial's failures undone, and its path replaced. Many
    // failures are undone at once by copying the whole tree.
    bool start_trial() {
        const bool copy_tree = w_.failed.size() * TRateTree::kFan * 4 > w_.tree.size();
        if (copy_tree) w_.tree.copy_from(s_.tree);
        for (const std::int32_t e : w_.failed) {
            if (!copy_tree) w_.tree.set(e, s_.rates[e]);
            if (s_.element_node[e] >= 0) w_.node_up[s_.element_node[e]] = 1;
            else w_.tie_up[s_.element_tie[e]] = 1;
        }
        w_.failed.clear();
        w_.set_path(s_.path, s_.path_ties);
        return !s_.path.empty();
    }

    double total_rate() const { return w_.tree.total(); }

    // A failure off the path cannot part the ends.
    bool fail(TRandom& random) {
        const double total = w_.tree.total();
        const int r1 = random.draw();
        const int r2 = random.draw();
        if (!(total > 0)) throw_nothing_can_fail();
        const int e = w_.tree.choose(uniform_from_draws(r1, r2) * total);
        w_.tree.set(e, 0.0);
        w_.failed.push_back(e);
        if (const int v = s_.element_node[e]; v >= 0) {
            w_.node_up[v] = 0;
            if (w_.node_position[v] >= 0) return mend_path(s_, w_, w_.node_position[v], false);
        } else {
            const int t = s_.element_tie[e];
            w_.tie_up[t] = 0;
            if (w_.tie_position[t] >= 0) return mend_path(s_, w_, w_.tie_position[t], true);
        }
        return true;
    }

private:
    const TGeneralStart& s_;
    TGeneralState& w_;
};

TGeneralStart general_start(const TNetwork& network, const TElementList& elements, int jstart, int jend) {
    TGeneralStart s;
    const int n = network.n();
    const int m = static_cast<int>(elements.size());
    s.rates.resize(static_cast<std::size_t>(m));
    s.element_node.assign(static_cast<std::size_t>(m), -1);
    s.element_tie.assign(static_cast<std::size_t>(m), -1);
    s.node_usable.assign(static_cast<std::size_t>(n), 0);
    std::vector<std::uint8_t> tie_failing(network.ties.size(), 0);
    for (int e = 0; e < m; ++e) {
        s.rates[e] = elements[e].rate;
        if (elements[e].kind == kNodeElement) {
            s.element_node[e] = elements[e].j;
            s.node_usable[elements[e].j] = 1;
        } else {
            s.element_tie[e] = elements[e].tie;
        }
    }
    // Arcs between element nodes only; a tie that is no element never fails
    // (a ten-node tie only from the smaller node to the larger).
    const TArcs all = arcs_of(network);
    s.tree = TRateTree(s.rates);
    s.arcs.first.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int v = 0; v < n; ++v) {
        for (int a = all.first[v]; a < all.first[v + 1]; ++a) {
            if (s.node_usable[v] && s.node_usable[all.to[a]]) {
                s.arcs.to.push_back(all.to[a]);
                s.arcs.tie.push_back(all.tie[a]);
            }
        }
        s.arcs.first[v + 1] = static_cast<std::int32_t>(s.arcs.to.size());
    }

    // A shortest path from start to end, found once for every trial.
    if (jstart != jend && s.node_usable[jstart] && s.node_usable[jend]) {
        std::vector<std::int32_t> parent(static_cast<std::size_t>(n), -2), via(static_cast<std::size_t>(n), -1);
        std::vector<std::int32_t> queue{jstart};
        parent[jstart] = -1;
        for (std::size_t q = 0; q < queue.size() && parent[jend] == -2; ++q) {
            const int x = queue[q];
            for (int a = s.arcs.first[x]; a < s.arcs.first[x + 1]; ++a) {
                const int y = s.arcs.to[a];
                if (parent[y] != -2) continue;
                parent[y] = x;
                via[y] = s.arcs.tie[a];
                queue.push_back(y);
            }
        }
        if (parent[jend] != -2) {
            for (int v = jend; v != -1; v = parent[v]) {
                s.path.push_back(v);
                if (parent[v] >= 0) s.path_ties.push_back(via[v]);
            }
            std::reverse(s.path.begin(), s.path.end());
            std::reverse(s.path_ties.begin(), s.path_ties.end());
        }
    }
    return s;
}

}  // namespace

void run_trials(TNetModel& model, const TNetwork& network, int jstart, int jend, int ntests, int nbars,
                TRandom& random, const TRunControl& control) {
    TRunSettings settings = model.settings();
    settings.start = jstart;
    settings.end = jend;
    settings.trials = ntests;
    settings.intervals = nbars;
    check_run_settings(network, settings);

    const TElementList elements = fail_elements(network, jstart, jend, model.pathes);
    double total_rate = 0;
    for (const TFailElement& e : elements) total_rate += e.rate;
    check_total_rate(total_rate);

    // All per-trial storage exists before the first trial. The times stay
    // in trial order, whichever thread ran a block.
    std::vector<double> fail_time(static_cast<std::size_t>(ntests));
    std::vector<double> repair_time(static_cast<std::size_t>(ntests));
    const int blocks = (ntests + kTrialsPerBlock - 1) / kTrialsPerBlock;
    std::vector<TBlockCounts> block_counts(static_cast<std::size_t>(blocks));
    const std::uint64_t key = random.next64();
    std::atomic<int> trials_done{0};
    // Block b of trials first..last-1 by run_block(b, its stream, first, last).
    const auto run_blocks = [&](const auto& run_block) {
        program_thread_pool().run(model.threads, blocks, [&](int block) {
            if (control.cancelled()) throw TRunCancelled();
            std::seed_seq sequence{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32),
                                   static_cast<std::uint32_t>(block)};
            const int first = block * kTrialsPerBlock;
            const int last = std::min(ntests, first + kTrialsPerBlock);
            block_counts[block] = run_block(TRandom(sequence), first, last);
            if (control.progress) control.progress(trials_done.fetch_add(last - first) + (last - first), ntests);
        });
    };

    TLoopSettings loop;
    loop.with_repair = model.with_repair;
    loop.repair_speed = model.repair_speed;
    loop.draws = &exponential_draws();
    loop.rate_floor = table_rate_floor();
    if (const std::optional<TMatrixNetwork> matrix = network.matrix_network()) {
        TTenNodeFailures::TStart start;
        start.elements = elements.data();
        start.working = working_elements(elements.data(), static_cast<int>(elements.size()));
        start.neighbours = neighbour_sets(matrix->conn_matrix);
        start.connected = model.pathes.count() > 0;
        start.jstart = jstart;
        start.jend = jend;
        run_blocks([&](TRandom stream, int first, int last) {
            TTenNodeFailures failures(start);
            return run_block(loop, failures, stream, first, last, fail_time.data(), repair_time.data());
        });
    } else {
        const TGeneralStart start = general_start(network, elements, jstart, jend);
        run_blocks([&](TRandom stream, int first, int last) {
            TGeneralState state(start, network.n(), static_cast<int>(network.ties.size()));
            TGeneralFailures failures(start, state);
            return run_block(loop, failures, stream, first, last, fail_time.data(), repair_time.data());
        });
    }

    model.hist.fill(0);
    model.hist_count.fill(0);
    model.Tc = 0;
    model.Tmax = 0;
    model.Tmin = kTminStart;
    model.n_events = 0;
    model.capped_intervals = 0;
    for (const TBlockCounts& counts : block_counts) {
        model.n_events += counts.events;
        model.capped_intervals += counts.conditioned;
    }
    // Tmin is the shortest time even when every time exceeds kTminStart, as
    // with tiny rates; kTminStart stays only when there is no trial.
    if (ntests > 0) model.Tmin = fail_time[0];
    for (int t = 0; t < ntests; ++t) {
        const double T = fail_time[t];
        if (T > model.Tmax) model.Tmax = T;
        if (T < model.Tmin) model.Tmin = T;
        model.Tc += T;
    }

    // model.Tc holds the sum of the times until it becomes their mean below.
    double sum_with_repair = 0;
    model.Trep = 0;
    for (int t = 0; t < ntests; ++t) {
        ++model.hist_count[histogram_slot(nbars, fail_time[t], model.Tmax)];
        sum_with_repair += fail_time[t] + repair_time[t];
        model.Trep += repair_time[t];
    }
    model.Kr = checked_div(model.Tc, sum_with_repair);
    model.Trep = checked_div(model.Trep, ntests);
    scale_histogram(model.hist_count, nbars, ntests, model.hist);
    model.Tc = checked_div(model.Tc, ntests);

    const TTimeSpread spread = time_spread(fail_time, model.Tc);
    model.Tc_sd = spread.sd;
    model.Tc_se = spread.se;
    model.Tc_ci95 = spread.ci95;
    model.survival = survival_curve(fail_time);
}

}  // namespace netrel
