// The exact analysis of the Zoo networks as a command reads them (every
// node rate 1e-5, every tie 1e-4), from node 0 to node 1 (Cogentco also
// from 0 to 150, across most of the network), on one core: R(t) at 100
// times by the frontier, its mean time to failure, and the whole analysis
// (mean, lives, the importance of every element, cut sets) by the exact
// model, which chooses its method; Kdl, the largest, last. Each benchmark
// reports the frontier's width and its number of states; the whole
// analysis also whether it went to the recursion.
//
// Kdl from 11 to 70 with the file's rates as the command asks it, on one
// thread and on all, beside its build alone and its order search alone.
//
// The sweep alone (order and diagram) on the wide questions: Kdl between
// its ends, among 3 and 5 nodes and all of them, the 10 x 10 grid corner to
// corner and all of it, 12 nodes all tied; the grid's sweep on one thread
// and on all; and the refusal of 4096 nodes with 65,536 ties, far too wide.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "exact_model.h"
#include "frontier_reliability.h"
#include "network_file.h"

namespace {

using namespace netrel;

TNetwork zoo_network(const std::string& name) {
    TNetwork network = load_any_network_file(std::string(NETREL_NETWORKS) + "/" + name + ".gml").file.network;
    for (TNode& node : network.nodes) node.rate = 1e-5;
    network.frtie = 1e-4;
    return network;
}

TReliabilityGraph zoo(const std::string& name) { return reliability_graph_of(zoo_network(name)); }

struct TCase {
    const char* name;
    int end;
};

const TCase kCases[] = {{"Arpanet196912", 1}, {"Globalcenter", 1}, {"Abilene", 1},       {"Aarnet", 1},
                        {"Geant2012", 1},     {"Airtel", 1},       {"Interoute", 1},     {"GtsCe", 1},
                        {"DialtelecomCz", 1}, {"Cogentco", 1},     {"Cogentco", 150},    {"Kdl", 1}};

void describe(benchmark::State& state, const TFrontierReliability& f) {
    state.counters["width"] = f.width();
    state.counters["states"] = static_cast<double>(f.states());
}

void BM_FrontierReliability100Times(benchmark::State& state, TCase c) {
    const TFrontierReliability f(zoo(c.name), two_terminal(0, c.end));
    std::vector<double> times;
    for (int i = 0; i < 100; ++i) times.push_back(100.0 * i);
    for (auto _ : state) benchmark::DoNotOptimize(f.reliability(times));
    describe(state, f);
}

void BM_FrontierMean(benchmark::State& state, TCase c) {
    const TReliabilityGraph g = zoo(c.name);
    const TFrontierReliability f(g, two_terminal(0, c.end));
    for (auto _ : state) benchmark::DoNotOptimize(TFrontierReliability(g, two_terminal(0, c.end)).mttf());
    describe(state, f);
}

TReliabilityGraph grid(int side) {
    TReliabilityGraph g;
    g.n = side * side;
    g.node_rate.assign(g.n, 1e-5);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) g.edges.push_back({r * side + c, r * side + c + 1, 1e-4});
            if (r + 1 < side) g.edges.push_back({r * side + c, (r + 1) * side + c, 1e-4});
        }
    return g;
}

TReliabilityGraph complete(int n) {
    TReliabilityGraph g;
    g.n = n;
    g.node_rate.assign(n, 1e-5);
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) g.edges.push_back({a, b, 1e-4});
    return g;
}

// A ring through every node and random ties besides, from a fixed seed.
TReliabilityGraph dense(int n, int ties) {
    TReliabilityGraph g;
    g.n = n;
    g.node_rate.assign(n, 1e-5);
    std::set<std::pair<int, int>> seen;
    auto add = [&](int a, int b) {
        if (a == b || !seen.insert(std::minmax(a, b)).second) return;
        g.edges.push_back({a, b, 1e-4});
    };
    for (int v = 0; v < n; ++v) add(v, (v + 1) % n);
    std::uint64_t x = 88172645463325252ull;
    while (static_cast<int>(g.edges.size()) < ties) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        add(static_cast<int>(x % n), static_cast<int>((x >> 32) % n));
    }
    return g;
}

struct TWideCase {
    const char* name;
    TReliabilityGraph (*graph)();
    TTerminals terminals;
};

const TWideCase kWideCases[] = {
    {"Kdl/0-753", [] { return zoo("Kdl"); }, two_terminal(0, 753)},
    {"Kdl/3", [] { return zoo("Kdl"); }, k_terminal({0, 376, 753})},
    {"Kdl/5", [] { return zoo("Kdl"); }, k_terminal({0, 200, 400, 600, 753})},
    {"Kdl/all", [] { return zoo("Kdl"); }, all_terminal()},
    {"Grid10/0-99", [] { return grid(10); }, two_terminal(0, 99)},
    {"Grid10/all", [] { return grid(10); }, all_terminal()},
    {"K12/0-11", [] { return complete(12); }, two_terminal(0, 11)},
};

void BM_FrontierSweep(benchmark::State& state, const TWideCase& c) {
    const TReliabilityGraph g = c.graph();
    for (auto _ : state) benchmark::DoNotOptimize(TFrontierReliability(g, c.terminals).states());
    describe(state, TFrontierReliability(g, c.terminals));
}

// The grid's sweep alone, in the order the analysis takes, on 1 thread or all.
void BM_FrontierSweepThreads(benchmark::State& state) {
    const TFrontierReliability f(grid(10), two_terminal(0, 99));
    const TFrontierSpec spec(f.contracted(), f.contracted_terminals(),
                             frontier_order(f.contracted(), f.contracted_terminals()).nodes);
    const int threads = state.range(0) == 0 ? hardware_threads() : static_cast<int>(state.range(0));
    std::size_t swept = 0;
    for (auto _ : state) {
        const TFrontierDiagram d = build_frontier_diagram(spec, nullptr, frontier_memory_budget(), kPlainSweepStates, threads);
        swept = d.swept;
        benchmark::DoNotOptimize(d.nodes());
    }
    state.counters["threads"] = threads;
    state.counters["swept"] = static_cast<double>(swept);
    describe(state, f);
}
BENCHMARK(BM_FrontierSweepThreads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_FrontierRefusesFarTooWide(benchmark::State& state) {
    const TReliabilityGraph g = dense(4096, 65536);
    for (auto _ : state) {
        try {
            TFrontierReliability f(g, all_terminal());
            state.SkipWithError("not refused");
        } catch (const std::exception&) {
        }
    }
}
BENCHMARK(BM_FrontierRefusesFarTooWide)->Unit(benchmark::kMillisecond);

void BM_FrontierWholeAnalysis(benchmark::State& state, TCase c) {
    const TNetwork network = zoo_network(c.name);
    const TFrontierReliability f(reliability_graph_of(network), two_terminal(0, c.end));
    TExactMethod method = TExactMethod::frontier;
    for (auto _ : state) {
        const TExactModel model(network, two_terminal(0, c.end));
        const TExactAnalysis a = model.analysis();
        benchmark::DoNotOptimize(model.lives());
        method = a.method;
        benchmark::DoNotOptimize(a);
    }
    describe(state, f);
    state.counters["recursion"] = method == TExactMethod::recursion;
}

// What `netrel-cli Kdl.gml --start 11 --end 70 --exact` asks of the exact
// model, with the file's own rates: the model built (order and sweep), its
// analysis (the mean with every element perfect, the importance at the
// mean, the cut sets), the curve at 101 times and the lives; on 1 thread or
// all. The build alone, and the order search alone, for comparison.
TNetwork kdl_as_read() {
    return load_any_network_file(std::string(NETREL_NETWORKS) + "/Kdl.gml").file.network;
}

int threads_of(const benchmark::State& state) {
    return state.range(0) == 0 ? hardware_threads() : static_cast<int>(state.range(0));
}

void BM_ExactKdlAsTheCommandAsks(benchmark::State& state) {
    const TNetwork network = kdl_as_read();
    const int threads = threads_of(state);
    for (auto _ : state) {
        const TExactModel model(network, two_terminal(11, 70), nullptr, threads);
        const TExactAnalysis a = model.analysis();
        std::vector<double> times;
        for (int i = 0; i <= 100; ++i) times.push_back(3 * a.mttf * i / 100);
        benchmark::DoNotOptimize(model.reliability(times));
        benchmark::DoNotOptimize(model.lives());
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_ExactKdlAsTheCommandAsks)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ExactKdlBuild(benchmark::State& state) {
    const TNetwork network = kdl_as_read();
    for (auto _ : state) benchmark::DoNotOptimize(TExactModel(network, two_terminal(11, 70)).width());
}
BENCHMARK(BM_ExactKdlBuild)->Unit(benchmark::kMillisecond);

void BM_FrontierOrderKdl(benchmark::State& state) {
    const TFrontierReliability f(reliability_graph_of(kdl_as_read()), two_terminal(11, 70));
    for (auto _ : state) benchmark::DoNotOptimize(frontier_order(f.contracted(), f.contracted_terminals()).cost);
}
BENCHMARK(BM_FrontierOrderKdl)->Unit(benchmark::kMillisecond);

const int kRegistered = [] {
    for (const TCase& c : kCases) {
        const std::string name = std::string(c.name) + "/0-" + std::to_string(c.end);
        benchmark::RegisterBenchmark(("BM_FrontierReliability100Times/" + name).c_str(), BM_FrontierReliability100Times, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_FrontierMean/" + name).c_str(), BM_FrontierMean, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_FrontierWholeAnalysis/" + name).c_str(), BM_FrontierWholeAnalysis, c)
            ->Unit(benchmark::kMillisecond);
    }
    for (const TWideCase& c : kWideCases)
        benchmark::RegisterBenchmark((std::string("BM_FrontierSweep/") + c.name).c_str(), BM_FrontierSweep, c)
            ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
