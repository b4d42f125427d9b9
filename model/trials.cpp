#include "trials.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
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
    check_ends(settings.jstart, settings.jend, network.n());
    if (settings.ntests < 0 || settings.ntests > kMaxTrials)
        throw ModelError("Количество опытов должно быть от 0 до " + std::to_string(kMaxTrials) + " (задано " +
                         std::to_string(settings.ntests) + ")");
    if (settings.nbars < 0 || settings.nbars > kMaxBars)
        throw ModelError("Количество интервалов должно быть от 0 до " + std::to_string(kMaxBars) + " (задано " +
                         std::to_string(settings.nbars) + ")");
    check_network(network);
    if (!(std::isfinite(settings.repair_speed) && settings.repair_speed > 0))
        throw ModelError("Интенсивность восстановления должна быть положительным конечным числом");
    check_thread_count(settings.threads);
}

void check_trials_take(const TNetwork& network, bool with_repair) {
    if (!with_repair) return;
    if (!network.groups.empty())
        throw ModelError("Опыты с восстановлением не моделируют группы общих отказов: восстановление задерживает "
                         "отказ одного элемента, а группа выводит из строя сразу все свои элементы и только один раз");
    if (!network.exponential_lives())
        throw ModelError("Опыты с восстановлением не моделируют распределение Вейбулла: восстановление задерживает "
                         "только отказы с экспоненциальным временем жизни (форма 1)");
}

void check_ends(int jstart, int jend, int n_nodes) {
    const std::string range = "от 0 до " + std::to_string(n_nodes - 1);
    if (jstart < 0 || jstart >= n_nodes)
        throw ModelError("Начальная вершина должна быть " + range + " (задано " + std::to_string(jstart) + ")");
    if (jend < 0 || jend >= n_nodes)
        throw ModelError("Конечная вершина должна быть " + range + " (задано " + std::to_string(jend) + ")");
}

namespace {

// "3", or "3 («Ostrava»)" for a node with a name.
std::string node_text(const TNetwork& network, int node) {
    const std::string& name = network.nodes[static_cast<std::size_t>(node)].name;
    return std::to_string(node) + (name.empty() ? "" : " («" + name + "»)");
}

}  // namespace

void check_ends_joined(const TNetwork& network, int jstart, int jend) {
    if (jstart == jend)
        throw TEndsNotJoined("Начальная и конечная вершины совпадают: вершина " + node_text(network, jstart));
    if (path_exists(network, jstart, jend)) return;
    // With one-way ties the ends may be joined against their direction only.
    TNetwork both_ways = network;
    for (TTie& tie : both_ways.ties) tie.one_way = false;
    if (path_exists(both_ways, jstart, jend))
        throw TEndsNotJoined("Ни один путь по направлениям связей не ведёт от вершины " + node_text(network, jstart) +
                             " к вершине " + node_text(network, jend));
    throw TEndsNotJoined("Вершины " + node_text(network, jstart) + " и " + node_text(network, jend) +
                         " не соединены ни одним путём: сеть разделена");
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
        std::size_t size_total = 0;
        for (std::size_t size = width;; size /= kFan) {
            offsets_[levels_++] = size_total;
            size_total += size;
            if (size == 1) break;
        }
        sums_.assign(size_total, 0.0);
        std::copy(rates.begin(), rates.end(), sums_.begin());
        for (int level = 1; level < levels_; ++level) {
            const std::size_t end = level + 1 < levels_ ? offsets_[level + 1] : sums_.size();
            for (std::size_t i = 0; offsets_[level] + i < end; ++i)
                sums_[offsets_[level] + i] = sum_of(&sums_[offsets_[level - 1] + i * kFan]);
        }
    }

    double total() const { return sums_.back(); }
    std::size_t size() const { return sums_.size(); }

    // Makes this tree equal to `other`, a tree of the same rates.
    void copy_from(const TRateTree& other) { std::copy(other.sums_.begin(), other.sums_.end(), sums_.begin()); }

    // Takes from `other`, a tree of the same rates, the element's rate and
    // every sum above it: after changes of some elements, doing this for each
    // of them makes the trees equal again, without adding anything.
    void restore_from(const TRateTree& other, int element) {
        std::size_t i = static_cast<std::size_t>(element);
        for (int level = 0; level < levels_; ++level, i /= kFan) sums_[offsets_[level] + i] = other.sums_[offsets_[level] + i];
    }

    // The sums that restore_from takes for one element.
    int levels() const { return levels_; }

    // Each sum above the element is formed with the new part kept in a
    // register: addition commutes exactly, so pairing the changed part with
    // its neighbours first gives the very sum that the eight parts in order
    // give, without waiting for the store of the level below.
    void set(int element, double rate) {
        double* sums = sums_.data();
        std::size_t i = static_cast<std::size_t>(element);
        double value = rate;
        sums[i] = value;
        for (int level = 1; level < levels_; ++level) {
            const double* parts = sums + offsets_[level - 1] + (i & ~std::size_t{kFan - 1});
            const std::size_t k = i % kFan;
            const std::size_t pair = (k & 4) | ((k ^ 2) & 2);
            const std::size_t quad = (k ^ 4) & 4;
            value = (value + parts[k ^ 1]) + (parts[pair] + parts[pair + 1]);
            value = value + ((parts[quad] + parts[quad + 1]) + (parts[quad + 2] + parts[quad + 3]));
            i /= kFan;
            sums[offsets_[level] + i] = value;
        }
    }

    // The element whose share of the total holds `target`, as a running sum
    // of the rates in element order finds it; never one that cannot fail.
    // At each level the target loses the parts before the one it falls in.
    // A part of 0 changes neither the target nor, since the target is never
    // below 0, the comparison; only when rounding carries the target past
    // every part is the last part above 0 taken.
    //
    // Where the target falls among eight parts is as good as random, so
    // the scan takes no branch: it subtracts all eight and counts the
    // remainders not below 0. x < y exactly when x - y < 0 (rounding keeps
    // the sign of a difference, and gives 0 only for equal numbers), and
    // the remainders never rise, so the count is the first part that
    // exceeds its remainder, and that remainder is the one a scan that
    // stopped there would pass down.
    int choose(double target) const {
        const double* sums = sums_.data();
        std::size_t i = 0;
        for (int level = levels_ - 1; level-- > 0;) {
            const double* parts = sums + offsets_[level] + i * kFan;
            double left[kFan + 1];
            left[0] = target;
            int chosen = 0;
            for (int k = 0; k < kFan; ++k) {
                left[k + 1] = left[k] - parts[k];
                chosen += left[k + 1] >= 0 ? 1 : 0;
            }
            target = left[chosen];
            if (chosen == kFan) [[unlikely]] {
                chosen = kFan - 1;
                while (!(parts[chosen] > 0)) --chosen;
            }
            i = i * kFan + static_cast<std::size_t>(chosen);
        }
        return static_cast<int>(i);
    }

private:
    // Pairwise, so that the additions do not wait on each other.
    static double sum_of(const double* parts) {
        return ((parts[0] + parts[1]) + (parts[2] + parts[3])) + ((parts[4] + parts[5]) + (parts[6] + parts[7]));
    }

    std::vector<double> sums_;
    // Enough levels for 8^7 elements, more than a network can have.
    std::array<std::size_t, 8> offsets_{};
    int levels_ = 0;
};

// The trials of any network search a smaller network than the one given: a
// node with exactly two ties, both ways, to two other nodes lies inside a
// chain, a path of such nodes between two other nodes, and a path that
// enters a chain goes through all of it. So the search goes from node to
// node of the others (the start and the end among them) by chains, each
// usable while none of its nodes and ties has failed; a single tie between
// two such nodes is a chain without nodes inside. In networks drawn from
// real ones most nodes lie inside chains: 472 of Kdl's 672.
//
// Arcs lead along chains, with the node they lead to and their chain side by
// side, so that a search reads one array.
struct TAdjacency {
    struct TArc {
        std::int32_t to = 0;
        std::int32_t chain = 0;
    };
    std::vector<std::int32_t> first;  // per node, and one past the last node
    std::vector<TArc> arcs;

    TAdjacency() = default;
    explicit TAdjacency(const TArcs& from) : first(from.first), arcs(from.to.size()) {
        for (std::size_t a = 0; a < arcs.size(); ++a) arcs[a] = {from.to[a], from.tie[a]};
    }
};

// What every trial of a run on any network starts from: the elements, the
// chains and the arcs along them, and one path from start to end.
struct TGeneralStart {
    std::vector<std::int32_t> element_node;   // per element: its node when outside every chain, or -1
    std::vector<std::int32_t> element_chain;  // per element: its chain, or -1
    std::vector<std::uint8_t> node_searched;  // per node: an element node outside every chain
    int chains = 0;
    TAdjacency out, in;                       // along the chains, forward and reversed
    // Every element's rate, then every counted group's: an entry of the tree
    // below `elements` is an element, entry elements + g the group g.
    TRateTree tree{{}};
    int elements = 0;
    std::vector<std::int32_t> path;           // nodes outside chains from start to end; empty when not joined
    std::vector<std::int32_t> path_chains;    // path_chains[i] joins path[i] and path[i + 1]
    // The groups that reach an element, in the network's order: group g's
    // members are group_members[group_first[g] .. group_first[g + 1]),
    // ascending; a group that reaches none changes nothing and is left out.
    std::vector<std::int32_t> group_first{0};
    std::vector<std::int32_t> group_members;
    std::vector<double> group_rates;

    int groups() const { return static_cast<int>(group_rates.size()); }
};

// The storage of one block of trials, made before its first trial.
struct TGeneralState {
    // The stamp of a node that has failed or that no search enters.
    static constexpr std::uint32_t kDown = std::numeric_limits<std::uint32_t>::max();
    // A detour is remembered for a chain when it has at most this many nodes.
    static constexpr int kDetourNodes = 16;
    // Detours are remembered for at most this many chains, a chain in the
    // slot of its number modulo this.
    static constexpr int kDetourSlots = 4096;

    TRateTree tree;
    std::vector<std::uint32_t> chain_failures;  // per chain
    std::vector<std::int32_t> failed;
    // With groups: the entries of the groups that have struck, and per
    // element whether it has failed, on its own or struck.
    std::vector<std::int32_t> struck;
    std::vector<std::uint8_t> down;
    std::vector<std::int32_t> path, path_chains, new_path, new_chains;
    std::vector<std::int32_t> node_position, chain_position;  // on the path, or -1
    // During a search the nodes of the side of the start have the stamp
    // `generation`, those of the side of the end generation + 1; a failed
    // node has kDown. link holds the node a node was reached from, towards
    // the start on the side of the start and towards the end on the other
    // side, in its low half and the chain between them in its high half.
    std::vector<std::uint32_t> stamp;
    std::uint32_t generation = 0;
    std::vector<std::uint64_t> link;
    std::vector<std::int32_t> forward_queue, backward_queue;  // room for every node
    // The last detour that mended the failure of a chain: its chain, or -1
    // in a slot not yet used, its nodes from a kept node before the failure
    // to one after it, and the chains between them.
    std::vector<std::int32_t> detour_chain, detour_length, detour_nodes, detour_chains;

    static std::uint64_t link_of(int node, int chain) {
        return static_cast<std::uint32_t>(node) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(chain)) << 32;
    }
    int link_node(int v) const { return static_cast<std::int32_t>(link[v] & 0xFFFFFFFFu); }
    int link_chain(int v) const { return static_cast<std::int32_t>(link[v] >> 32); }

    explicit TGeneralState(const TGeneralStart& s)
        : tree(s.tree),
          chain_failures(static_cast<std::size_t>(s.chains), 0),
          node_position(s.node_searched.size(), -1),
          chain_position(static_cast<std::size_t>(s.chains), -1),
          stamp(s.node_searched.size(), kDown),
          link(s.node_searched.size(), 0),
          forward_queue(s.node_searched.size()),
          backward_queue(s.node_searched.size()),
          detour_chain(static_cast<std::size_t>(std::min(s.chains, kDetourSlots)), -1),
          detour_length(detour_chain.size(), 0),
          detour_nodes(detour_chain.size() * kDetourNodes),
          detour_chains(detour_chain.size() * kDetourNodes) {
        for (std::size_t v = 0; v < s.node_searched.size(); ++v)
            if (s.node_searched[v]) stamp[v] = 0;
        failed.reserve(s.element_node.size());
        if (s.groups() > 0) {
            struck.reserve(static_cast<std::size_t>(s.groups()));
            down.assign(s.element_node.size(), 0);
        }
        for (auto* v : {&path, &path_chains, &new_path, &new_chains}) v->reserve(s.node_searched.size() + 1);
        set_path(s.path, s.path_chains);
    }

    void set_path(const std::vector<std::int32_t>& nodes, const std::vector<std::int32_t>& chains) {
        clear_marks();
        path.assign(nodes.begin(), nodes.end());
        path_chains.assign(chains.begin(), chains.end());
        set_marks();
    }

    void clear_marks() {
        for (const std::int32_t v : path) node_position[v] = -1;
        for (const std::int32_t c : path_chains) chain_position[c] = -1;
    }

    void set_marks() {
        for (std::size_t i = 0; i < path.size(); ++i) node_position[path[i]] = static_cast<std::int32_t>(i);
        for (std::size_t i = 0; i < path_chains.size(); ++i)
            chain_position[path_chains[i]] = static_cast<std::int32_t>(i);
    }

    // A generation whose stamps no node holds yet.
    void next_generation() {
        if (generation > kDown - 4) {
            for (std::uint32_t& value : stamp)
                if (value != kDown) value = 0;
            generation = 0;
        }
        generation += 2;
    }

    // Replaces the path between its positions `kept` and `position` by
    // new_path, joined by new_chains; only the positions from `kept` on
    // change.
    void replace(int kept, int position) {
        for (int i = kept + 1; i < position; ++i) node_position[path[i]] = -1;
        for (int i = kept; i < position; ++i) chain_position[path_chains[i]] = -1;
        const auto first = static_cast<std::ptrdiff_t>(kept + 1);
        path.erase(path.begin() + first, path.begin() + position);
        path.insert(path.begin() + first, new_path.begin(), new_path.end());
        path_chains.erase(path_chains.begin() + kept, path_chains.begin() + position);
        path_chains.insert(path_chains.begin() + kept, new_chains.begin(), new_chains.end());
        // The part after the detour moved unless the detour is as long as
        // what it replaced.
        const bool moved = static_cast<int>(new_path.size()) + 1 != position - kept;
        const std::size_t end_nodes = moved ? path.size() : static_cast<std::size_t>(kept) + 1 + new_path.size();
        for (std::size_t i = static_cast<std::size_t>(kept) + 1; i < end_nodes; ++i)
            node_position[path[i]] = static_cast<std::int32_t>(i);
        const std::size_t end_chains =
            moved ? path_chains.size() : static_cast<std::size_t>(kept) + new_chains.size();
        for (std::size_t i = static_cast<std::size_t>(kept); i < end_chains; ++i)
            chain_position[path_chains[i]] = static_cast<std::int32_t>(i);
    }

    // Mends the path through the nodes `from` of the kept part before the
    // failure and `to` of the part after it, reached by the searches, and the
    // chain `chain` from one to the other; remembers the detour when a
    // chain's failure needed it.
    void splice(int from, int chain, int to, int failed_chain) {
        int root = from;
        while (node_position[root] < 0) root = link_node(root);
        int end = to;
        while (node_position[end] < 0) end = link_node(end);
        new_path.clear();
        new_chains.clear();
        for (int z = from; z != root; z = link_node(z)) {
            new_path.push_back(z);
            new_chains.push_back(link_chain(z));
        }
        std::reverse(new_path.begin(), new_path.end());
        std::reverse(new_chains.begin(), new_chains.end());
        new_chains.push_back(chain);
        for (int z = to; z != end; z = link_node(z)) {
            new_path.push_back(z);
            new_chains.push_back(link_chain(z));
        }
        if (failed_chain >= 0 && !detour_chain.empty() && static_cast<int>(new_path.size()) + 2 <= kDetourNodes) {
            const std::size_t slot = static_cast<std::size_t>(failed_chain) % detour_chain.size();
            std::int32_t* nodes = &detour_nodes[slot * kDetourNodes];
            detour_chain[slot] = failed_chain;
            detour_length[slot] = static_cast<std::int32_t>(new_path.size()) + 2;
            nodes[0] = root;
            std::copy(new_path.begin(), new_path.end(), nodes + 1);
            nodes[new_path.size() + 1] = end;
            std::copy(new_chains.begin(), new_chains.end(), &detour_chains[slot * kDetourNodes]);
        }
        replace(node_position[root], node_position[end]);
    }

    // After the failure of the chain at path position `at`: mends the path by
    // the detour last remembered for that chain, or the part of it from its
    // last node before the failure to its first node after it, when that
    // part still works and leaves the path, which it then joins, no more.
    bool remembered_detour(int at) {
        const int failed_chain = path_chains[at];
        if (detour_chain.empty()) return false;
        const std::size_t slot = static_cast<std::size_t>(failed_chain) % detour_chain.size();
        if (detour_chain[slot] != failed_chain) return false;
        const std::int32_t* const nodes = &detour_nodes[slot * kDetourNodes];
        const std::int32_t* const chains = &detour_chains[slot * kDetourNodes];
        int begin = -1;
        for (int j = 0; j < detour_length[slot]; ++j) {
            const int position = node_position[nodes[j]];
            if (position >= 0 && position <= at) {
                begin = j;
                continue;
            }
            if (begin < 0) continue;
            if (chain_failures[chains[j - 1]] != 0) {
                begin = -1;
                continue;
            }
            if (position > at) {
                new_path.assign(nodes + begin + 1, nodes + j);
                new_chains.assign(chains + begin, chains + j);
                replace(node_position[nodes[begin]], position);
                return true;
            }
            if (stamp[nodes[j]] == kDown) begin = -1;
        }
        return false;
    }
};

// A new path that keeps the path up to its position prefix_end, before the
// failures, and from suffix_begin on, after them, or false when the end can
// no longer be reached; everything between is given up, and the positions
// of its nodes and chains are -1 unless it is only the failed node or chain.
// Two breadth-first searches grow from next to the failures, one forward
// from the kept part before them and one backward from the part after them,
// each taking in kept nodes further away only when it runs out of nodes;
// the side that has reached fewer nodes goes on. They stop when they meet,
// with a detour near the failures, or when one of them runs out, which then
// has searched the smaller side of a cut. The kept nodes of both sides are
// stamped before the search: a side does not enter its own, since a detour
// that passed through one would revisit it. A detour that mends the failure
// of the chain failed_chain (-1: none) is remembered for it.
bool search_detour(const TGeneralStart& s, TGeneralState& w, int prefix_end, int suffix_begin, int failed_chain) {
    const int last = static_cast<int>(w.path.size()) - 1;
    w.next_generation();
    const std::uint32_t forward = w.generation;
    std::uint32_t* const stamps = w.stamp.data();
    const std::int32_t* const path = w.path.data();
    for (int i = 0; i <= prefix_end; ++i) stamps[path[i]] = forward;
    for (int i = suffix_begin; i <= last; ++i) stamps[path[i]] = forward + 1;

    struct TSide {
        const std::int32_t* first;
        const TAdjacency::TArc* arcs;
        std::int32_t* queue;
        std::uint32_t own;
        int next_source;  // path position of the next kept node to take in
        int step;         // towards the end of the path (+1) or its start (-1)
        int sources_left;
        int batch = 1;
        std::size_t head = 0;
        std::size_t tail = 0;
    };
    TSide sides[2] = {
        {s.out.first.data(), s.out.arcs.data(), w.forward_queue.data(), forward, prefix_end, -1, prefix_end + 1},
        {s.in.first.data(), s.in.arcs.data(), w.backward_queue.data(), forward + 1, suffix_begin, 1,
         last - suffix_begin + 1},
    };
    const std::uint32_t* const chain_failures = w.chain_failures.data();
    std::uint64_t* const links = w.link.data();
    for (;;) {
        TSide& side = sides[sides[0].tail > sides[1].tail ? 1 : 0];
        if (side.head == side.tail) {
            // The next kept nodes, more each time, nearest to the failure first.
            if (side.sources_left == 0) return false;
            for (int k = std::min(side.batch, side.sources_left); k > 0; --k) {
                side.queue[side.tail++] = path[side.next_source];
                side.next_source += side.step;
                --side.sources_left;
            }
            side.batch *= 4;
        }
        const int x = side.queue[side.head++];
        const std::uint32_t own = side.own;
        const TAdjacency::TArc* const end = side.arcs + side.first[x + 1];
        for (const TAdjacency::TArc* arc = side.arcs + side.first[x]; arc != end; ++arc) {
            const int y = arc->to;
            const std::uint32_t mark = stamps[y];
            if (mark == own || mark == TGeneralState::kDown || chain_failures[arc->chain] != 0) continue;
            if (mark == (own ^ 1u)) {
                if (own == forward) w.splice(x, arc->chain, y, failed_chain);
                else w.splice(y, arc->chain, x, failed_chain);
                return true;
            }
            stamps[y] = own;
            links[y] = TGeneralState::link_of(x, arc->chain);
            side.queue[side.tail++] = y;
        }
    }
}

// After a failure at path position `at` (a node there, or with `chain` the
// chain from path[at] to path[at + 1]): a new path that keeps the path up to
// some node before the failure and from some node after it, or false when
// the end can no longer be reached. A chain's failure first tries the
// detour that last mended it, then the searches.
bool mend_path(const TGeneralStart& s, TGeneralState& w, int at, bool chain) {
    const int last = static_cast<int>(w.path.size()) - 1;
    if (!chain && (at == 0 || at == last)) return false;
    if (chain && w.remembered_detour(at)) return true;
    return search_detour(s, w, chain ? at : at - 1, at + 1, chain ? w.path_chains[at] : -1);
}

// The failures of one trial of any network and its one working path, mended
// when a failure hits it; with kTree the rate tree of the working elements
// and groups follows them, with kGroups groups may strike.
template <bool kTree, bool kGroups>
class TPathFailures {
public:
    TPathFailures(const TGeneralStart& start, TGeneralState& state) : s_(start), w_(state) {}

    // The previous trial's failures undone, and its path replaced. Many
    // failures are undone at once by copying the whole tree, a few by copying
    // the sums above each.
    bool start_trial() {
        bool copy_tree = false;
        if constexpr (kTree) {
            const std::size_t changed = w_.failed.size() + w_.struck.size();
            copy_tree = changed * static_cast<std::size_t>(w_.tree.levels()) * 4 > w_.tree.size();
            if (copy_tree) w_.tree.copy_from(s_.tree);
        }
        for (const std::int32_t e : w_.failed) {
            if constexpr (kTree)
                if (!copy_tree) w_.tree.restore_from(s_.tree, e);
            if constexpr (kGroups) w_.down[e] = 0;
            if (s_.element_chain[e] >= 0) w_.chain_failures[s_.element_chain[e]] = 0;
            else w_.stamp[s_.element_node[e]] = 0;
        }
        w_.failed.clear();
        if constexpr (kGroups) {
            if constexpr (kTree)
                if (!copy_tree)
                    for (const std::int32_t entry : w_.struck) w_.tree.restore_from(s_.tree, entry);
            w_.struck.clear();
        }
        w_.set_path(s_.path, s_.path_chains);
        return !s_.path.empty();
    }

    // Whether element e has failed in this trial; with groups only.
    bool is_down(int e) const { return w_.down[e] != 0; }

    // Element e, still working, fails; whether the ends are still joined. A
    // failure off the path cannot part them. A chain that has failed once is
    // on no path, so only its first failure can hit one.
    bool fail_element(int e) {
        if constexpr (kTree) w_.tree.set(e, 0.0);
        if constexpr (kGroups) w_.down[e] = 1;
        w_.failed.push_back(e);
        if (const int c = s_.element_chain[e]; c >= 0) {
            ++w_.chain_failures[c];
            if (w_.chain_position[c] >= 0) return mend_path(s_, w_, w_.chain_position[c], true);
        } else {
            const int v = s_.element_node[e];
            w_.stamp[v] = TGeneralState::kDown;
            if (w_.node_position[v] >= 0) return mend_path(s_, w_, w_.node_position[v], false);
        }
        return true;
    }

    // Group g strikes, once: every member still working fails at that moment;
    // whether the ends are still joined. All of them are marked first, so
    // that no detour passes through one; the path then keeps its parts before
    // the first failure on it and after the last, and one search joins them.
    bool strike(int g) {
        if constexpr (kTree) w_.tree.set(s_.elements + g, 0.0);
        w_.struck.push_back(s_.elements + g);
        const int last = static_cast<int>(w_.path.size()) - 1;
        int prefix_end = last;  // the last position kept before every failure on the path
        int suffix_begin = 0;   // the first position kept after them; 0 while none is on it
        for (int k = s_.group_first[g]; k < s_.group_first[g + 1]; ++k) {
            const int e = s_.group_members[k];
            if (w_.down[e]) continue;
            if constexpr (kTree) w_.tree.set(e, 0.0);
            w_.down[e] = 1;
            w_.failed.push_back(e);
            if (const int c = s_.element_chain[e]; c >= 0) {
                ++w_.chain_failures[c];
                if (const int at = w_.chain_position[c]; at >= 0) {
                    prefix_end = std::min(prefix_end, at);
                    suffix_begin = std::max(suffix_begin, at + 1);
                }
            } else {
                const int v = s_.element_node[e];
                w_.stamp[v] = TGeneralState::kDown;
                if (const int at = w_.node_position[v]; at >= 0) {
                    if (at == 0 || at == last) return false;  // a terminal
                    prefix_end = std::min(prefix_end, at - 1);
                    suffix_begin = std::max(suffix_begin, at + 1);
                }
            }
        }
        if (suffix_begin == 0) return true;
        // One chain alone: as its own failure, with the detour that last mended it.
        if (suffix_begin == prefix_end + 1) return mend_path(s_, w_, prefix_end, true);
        for (int i = prefix_end + 1; i < suffix_begin; ++i) w_.node_position[w_.path[i]] = -1;
        for (int i = prefix_end; i < suffix_begin; ++i) w_.chain_position[w_.path_chains[i]] = -1;
        return search_detour(s_, w_, prefix_end, suffix_begin, -1);
    }

    const TGeneralStart& start() const { return s_; }
    const TRateTree& tree() const { return w_.tree; }

private:
    const TGeneralStart& s_;
    TGeneralState& w_;
};

// The bookkeeping of any network whose lives are exponential: the working
// elements and the groups yet to strike in a rate tree, each event failing
// an element or striking a group, chosen by its rate.
template <bool kGroups>
class TGeneralFailures {
public:
    TGeneralFailures(const TGeneralStart& start, TGeneralState& state) : failures_(start, state) {}

    bool start_trial() { return failures_.start_trial(); }

    double total_rate() const { return failures_.tree().total(); }

    bool fail(TRandom& random) {
        const double total = failures_.tree().total();
        const int r1 = random.draw();
        const int r2 = random.draw();
        if (!(total > 0)) throw_nothing_can_fail();
        const int e = failures_.tree().choose(uniform_from_draws(r1, r2) * total);
        if constexpr (kGroups) {
            const int elements = failures_.start().elements;
            if (e >= elements) return failures_.strike(e - elements);
        }
        return failures_.fail_element(e);
    }

private:
    TPathFailures<true, kGroups> failures_;
};

// The lives of a trial whose elements wear out: every element that can fail
// and every counted group, with the life scale * E^(1 / shape) for E
// exponential of mean 1. An element's Weibull life has the mean of its
// rate's exponential life, scale 1 / (rate Γ(1 + 1/shape)); a group strikes
// at its constant rate, shape 1. Elements of rate 0 never fail on their own
// and are left out.
struct TLifeLaws {
    std::vector<std::int32_t> entry;  // an element, or elements + g for group g
    std::vector<double> scale;
    std::vector<double> inverse_shape;

    void add(int at, double rate, double shape) {
        if (!(rate > 0)) return;
        entry.push_back(at);
        scale.push_back(1 / (rate * std::tgamma(1 + 1 / shape)));
        inverse_shape.push_back(1 / shape);
    }
};

[[noreturn]] void throw_time_out_of_range() {
    throw ModelError("Время отказа в опыте не является конечным числом: интенсивности отказов элементов и групп "
                     "слишком малы");
}

// The bookkeeping of any network whose elements wear out: each trial draws
// every life at its start and takes the failures and strikes in order of
// time, from a heap, until the ends part; an element already struck by a
// group is passed over when its own time comes.
template <bool kGroups>
class TOrderedFailures {
public:
    TOrderedFailures(const TGeneralStart& start, TGeneralState& state, const TLifeLaws& laws)
        : failures_(start, state), laws_(laws) {
        heap_.reserve(laws.entry.size());
    }

    // Two draws a life, in the order of the laws; the unbroken network.
    bool start_trial(TRandom& random) {
        heap_.clear();
        for (std::size_t i = 0; i < laws_.entry.size(); ++i) {
            const int r1 = random.draw();
            const int r2 = random.draw();
            const double exponential = -std::log(uniform_from_draws(r1, r2));
            const double k = laws_.inverse_shape[i];
            heap_.push_back({laws_.scale[i] * (k == 1 ? exponential : std::pow(exponential, k)), laws_.entry[i]});
        }
        std::make_heap(heap_.begin(), heap_.end(), later);
        return failures_.start_trial();
    }

    // The next failure or strike: its time in `time`, and whether the ends
    // are still joined after it.
    bool next(double& time) {
        for (;;) {
            if (heap_.empty()) throw_nothing_can_fail();
            std::pop_heap(heap_.begin(), heap_.end(), later);
            const TEvent event = heap_.back();
            heap_.pop_back();
            if constexpr (kGroups) {
                if (event.entry < failures_.start().elements && failures_.is_down(event.entry)) continue;
            }
            if (!(event.time < kInfinity)) throw_time_out_of_range();
            time = event.time;
            if constexpr (kGroups) {
                const int elements = failures_.start().elements;
                if (event.entry >= elements) return failures_.strike(event.entry - elements);
            }
            return failures_.fail_element(event.entry);
        }
    }

private:
    struct TEvent {
        double time;
        std::int32_t entry;
    };
    // The heap's top is the earliest; equal times by entry, as a sort would.
    static bool later(const TEvent& x, const TEvent& y) {
        return x.time != y.time ? x.time > y.time : x.entry > y.entry;
    }

    TPathFailures<false, kGroups> failures_;
    const TLifeLaws& laws_;
    std::vector<TEvent> heap_;
};

// Trials first..last-1 of ordered failures, drawing from `random`: a trial
// ends at the failure or strike that parts the ends. Every event draws a
// repair time after it, for the largest of the trial as without repair.
template <class TOrdered>
TBlockCounts run_ordered_block(const TLoopSettings& loop, TOrdered& failures, TRandom random, int first, int last,
                               double* fail_time, double* repair_time) {
    const TExponentialDraws& draws = *loop.draws;
    std::int64_t events = 0;
    for (int t = first; t < last; ++t) {
        bool connected = failures.start_trial(random);
        double T = 0;
        double longest_repair = 0;
        while (connected) {
            connected = failures.next(T);
            const double g = draws[random.draw()] / loop.repair_speed;
            if (longest_repair < g) longest_repair = g;
            ++events;
        }
        fail_time[t] = T;
        repair_time[t] = longest_repair;
    }
    return {events, 0};
}

TGeneralStart general_start(const TNetwork& network, const TElementList& elements, int jstart, int jend) {
    TGeneralStart s;
    const int n = network.n();
    const int m = static_cast<int>(elements.size());
    std::vector<double> rates(static_cast<std::size_t>(m));
    std::vector<std::uint8_t> usable(static_cast<std::size_t>(n), 0);
    for (int e = 0; e < m; ++e) {
        rates[e] = elements[e].rate;
        if (elements[e].kind == kNodeElement) usable[elements[e].j] = 1;
    }
    // Arcs between element nodes only; a tie that is no element never fails
    // (a ten-node tie only from the smaller node to the larger).
    const TArcs all = arcs_of(network);
    TArcs arcs;
    arcs.first.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int v = 0; v < n; ++v) {
        for (int a = all.first[v]; a < all.first[v + 1]; ++a) {
            if (usable[v] && usable[all.to[a]]) {
                arcs.to.push_back(all.to[a]);
                arcs.tie.push_back(all.tie[a]);
            }
        }
        arcs.first[v + 1] = static_cast<std::int32_t>(arcs.to.size());
    }

    // A node inside a chain has two arcs out and two in, to and from two
    // nodes, by ties both ways.
    std::vector<std::int32_t> arcs_in(static_cast<std::size_t>(n), 0);
    for (const std::int32_t to : arcs.to) ++arcs_in[to];
    std::vector<std::uint8_t> inside(static_cast<std::size_t>(n), 0);
    for (int v = 0; v < n; ++v) {
        const int a = arcs.first[v];
        inside[v] = v != jstart && v != jend && usable[v] && arcs.first[v + 1] - a == 2 && arcs_in[v] == 2 &&
                    arcs.to[a] != arcs.to[a + 1] && !network.ties[arcs.tie[a]].one_way &&
                    !network.ties[arcs.tie[a + 1]].one_way;
    }
    // The chains, walked from every node outside them along every arc whose
    // tie no chain has yet; their arcs join the nodes at their ends.
    std::vector<std::int32_t> tie_chain(network.ties.size(), -1);
    std::vector<std::int32_t> node_chain(static_cast<std::size_t>(n), -1);
    std::vector<std::array<std::int32_t, 3>> chain_arcs;  // from, to, both ways
    for (int v = 0; v < n; ++v) {
        if (!usable[v] || inside[v]) continue;
        for (int a = arcs.first[v]; a < arcs.first[v + 1]; ++a) {
            int tie = arcs.tie[a];
            if (tie_chain[tie] >= 0) continue;
            const int chain = static_cast<int>(chain_arcs.size());
            int node = arcs.to[a];
            tie_chain[tie] = chain;
            while (inside[node]) {
                node_chain[node] = chain;
                const int b = arcs.first[node];
                const int next = arcs.tie[b] == tie ? b + 1 : b;
                node = arcs.to[next];
                tie = arcs.tie[next];
                tie_chain[tie] = chain;
            }
            chain_arcs.push_back({v, node, network.ties[tie].one_way ? 0 : 1});
        }
    }
    s.chains = static_cast<int>(chain_arcs.size());

    s.element_node.assign(static_cast<std::size_t>(m), -1);
    s.element_chain.assign(static_cast<std::size_t>(m), -1);
    for (int e = 0; e < m; ++e) {
        if (elements[e].kind == kNodeElement) {
            if (node_chain[elements[e].j] >= 0) s.element_chain[e] = node_chain[elements[e].j];
            else s.element_node[e] = elements[e].j;
        } else {
            s.element_chain[e] = tie_chain[elements[e].tie];
        }
    }
    s.node_searched.assign(static_cast<std::size_t>(n), 0);
    for (int v = 0; v < n; ++v) s.node_searched[v] = usable[v] && !inside[v];

    TArcs chain_graph;
    chain_graph.first.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int c = 0; c < s.chains; ++c) {
        ++chain_graph.first[chain_arcs[c][0] + 1];
        if (chain_arcs[c][2]) ++chain_graph.first[chain_arcs[c][1] + 1];
    }
    for (int v = 0; v < n; ++v) chain_graph.first[v + 1] += chain_graph.first[v];
    chain_graph.to.resize(static_cast<std::size_t>(chain_graph.first[n]));
    chain_graph.tie.resize(chain_graph.to.size());
    std::vector<std::int32_t> next(chain_graph.first.begin(), chain_graph.first.end() - 1);
    for (int c = 0; c < s.chains; ++c) {
        const int from = chain_arcs[c][0];
        const int to = chain_arcs[c][1];
        chain_graph.to[next[from]] = to;
        chain_graph.tie[next[from]++] = c;
        if (chain_arcs[c][2]) {
            chain_graph.to[next[to]] = from;
            chain_graph.tie[next[to]++] = c;
        }
    }
    s.out = TAdjacency(chain_graph);
    s.in = TAdjacency(reversed(chain_graph));

    // The groups by their members among the elements; their rates follow
    // the elements' in the tree.
    std::vector<std::int32_t> node_element(static_cast<std::size_t>(n), -1);
    std::vector<std::int32_t> tie_element(network.ties.size(), -1);
    for (int e = 0; e < m; ++e) {
        if (elements[e].kind == kNodeElement) node_element[elements[e].j] = e;
        else tie_element[elements[e].tie] = e;
    }
    s.elements = m;
    for (const TGroup& group : network.groups) {
        const std::size_t first = s.group_members.size();
        for (const std::int32_t v : group.nodes)
            if (node_element[v] >= 0) s.group_members.push_back(node_element[v]);
        for (const std::int32_t t : group.ties)
            if (tie_element[t] >= 0) s.group_members.push_back(tie_element[t]);
        if (s.group_members.size() == first) continue;
        std::sort(s.group_members.begin() + static_cast<std::ptrdiff_t>(first), s.group_members.end());
        s.group_first.push_back(static_cast<std::int32_t>(s.group_members.size()));
        s.group_rates.push_back(group.rate);
        rates.push_back(group.rate);
    }
    s.tree = TRateTree(rates);

    // A shortest path from start to end, found once for every trial, then
    // taken chain by chain.
    if (jstart != jend && usable[jstart] && usable[jend]) {
        std::vector<std::int32_t> parent(static_cast<std::size_t>(n), -2), via(static_cast<std::size_t>(n), -1);
        std::vector<std::int32_t> queue{jstart};
        parent[jstart] = -1;
        for (std::size_t q = 0; q < queue.size() && parent[jend] == -2; ++q) {
            const int x = queue[q];
            for (int a = arcs.first[x]; a < arcs.first[x + 1]; ++a) {
                const int y = arcs.to[a];
                if (parent[y] != -2) continue;
                parent[y] = x;
                via[y] = arcs.tie[a];
                queue.push_back(y);
            }
        }
        if (parent[jend] != -2) {
            for (int v = jend; v != -1; v = parent[v]) {
                if (inside[v]) continue;
                s.path.push_back(v);
                if (parent[v] >= 0) s.path_chains.push_back(tie_chain[via[v]]);
            }
            std::reverse(s.path.begin(), s.path.end());
            std::reverse(s.path_chains.begin(), s.path_chains.end());
        }
    }
    return s;
}

}  // namespace

namespace {

// The trials of `settings`, which check_trials has passed.
void run_trials_of(TNetModel& model, const TNetwork& network, const TRunSettings& settings, TRandom& random,
                   const TRunControl& control);

}  // namespace

void check_trials(const TNetwork& network, const TRunSettings& settings) {
    check_run_settings(network, settings);
    check_ends_joined(network, settings.jstart, settings.jend);
    check_trials_take(network, settings.with_repair);
}

void run_trials(TNetModel& model, const TNetwork& network, int jstart, int jend, int ntests, int nbars,
                TRandom& random, const TRunControl& control) {
    TRunSettings settings = model.settings;
    settings.jstart = jstart;
    settings.jend = jend;
    settings.ntests = ntests;
    settings.nbars = nbars;
    check_trials(network, settings);
    run_trials_of(model, network, settings, random, control);
}

void run_checked_trials(TNetModel& model, const TNetwork& network, TRandom& random, const TRunControl& control) {
    run_trials_of(model, network, model.settings, random, control);
}

namespace {

void run_trials_of(TNetModel& model, const TNetwork& network, const TRunSettings& settings, TRandom& random,
                   const TRunControl& control) {
    const int jstart = settings.jstart, jend = settings.jend, ntests = settings.ntests, nbars = settings.nbars;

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
        program_thread_pool().run(model.settings.threads, blocks, [&](int block) {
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
    loop.with_repair = model.settings.with_repair;
    loop.repair_speed = model.settings.repair_speed;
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
        // The groups that can strike count in the total rate too.
        for (const double rate : start.group_rates) total_rate += rate;
        check_total_rate(total_rate);
        const auto run_engine = [&]<class TFailures>(std::type_identity<TFailures>) {
            run_blocks([&](TRandom stream, int first, int last) {
                TGeneralState state(start);
                TFailures failures(start, state);
                return run_block(loop, failures, stream, first, last, fail_time.data(), repair_time.data());
            });
        };
        if (!network.exponential_lives()) {
            TLifeLaws laws;
            for (int e = 0; e < start.elements; ++e) {
                const TFailElement& element = elements[e];
                laws.add(e, element.rate,
                         element.kind == kNodeElement ? network.shape_of(network.nodes[element.j])
                                                      : network.shape_of(network.ties[element.tie]));
            }
            for (int g = 0; g < start.groups(); ++g) laws.add(start.elements + g, start.group_rates[g], 1);
            const auto run_ordered = [&]<bool kGroups>(std::bool_constant<kGroups>) {
                run_blocks([&](TRandom stream, int first, int last) {
                    TGeneralState state(start);
                    TOrderedFailures<kGroups> failures(start, state, laws);
                    return run_ordered_block(loop, failures, stream, first, last, fail_time.data(),
                                             repair_time.data());
                });
            };
            if (start.groups() > 0) run_ordered(std::true_type{});
            else run_ordered(std::false_type{});
        } else if (start.groups() > 0) {
            run_engine(std::type_identity<TGeneralFailures<true>>{});
        } else {
            run_engine(std::type_identity<TGeneralFailures<false>>{});
        }
    }

    TRunResults results;
    results.Tmin = kTminStart;
    for (const TBlockCounts& counts : block_counts) {
        results.n_events += counts.events;
        results.capped_intervals += counts.conditioned;
    }
    // Tmin is the shortest time even when every time exceeds kTminStart, as
    // with tiny rates; kTminStart stays only when there is no trial.
    if (ntests > 0) results.Tmin = fail_time[0];
    double sum_of_times = 0;
    for (int t = 0; t < ntests; ++t) {
        const double T = fail_time[t];
        if (T > results.Tmax) results.Tmax = T;
        if (T < results.Tmin) results.Tmin = T;
        sum_of_times += T;
    }
    // Lives that wear out have no bound: their times may sum past a double.
    if (!std::isfinite(sum_of_times))
        throw ModelError("Сумма времён до отказа в опытах не является конечным числом: интенсивности отказов "
                         "слишком малы");
    double sum_with_repair = 0;
    double sum_of_repairs = 0;
    for (int t = 0; t < ntests; ++t) {
        ++results.hist_count[histogram_slot(nbars, fail_time[t], results.Tmax)];
        sum_with_repair += fail_time[t] + repair_time[t];
        sum_of_repairs += repair_time[t];
    }
    results.Kr = checked_div(sum_of_times, sum_with_repair);
    results.Trep = checked_div(sum_of_repairs, ntests);
    scale_histogram(results.hist_count, nbars, ntests, results.hist);
    results.Tc = checked_div(sum_of_times, ntests);

    const TTimeSpread spread = time_spread(fail_time, results.Tc);
    results.Tc_sd = spread.sd;
    results.Tc_se = spread.se;
    results.Tc_ci95 = spread.ci95;
    results.survival = survival_curve(fail_time);
    // curve_samples belong to the modeling run, which fills them after.
    model.results = std::move(results);
}

}  // namespace

}  // namespace netrel
