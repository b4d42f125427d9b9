#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "model_error.h"
#include "modeling.h"
#include "pathes.h"
#include "thread_pool.h"
#include "trials.h"

namespace netrel::testing {
namespace {

// The rate of every element of the default network's only path 0-1-4-9.
double default_path_rate(const TMatrixNetwork& n) { return n.jfr[0] + n.jfr[1] + n.jfr[4] + n.jfr[9] + 3 * n.frtie; }

struct Moments {
    double mean = 0;
    double variance = 0;
};

// Mean and variance of -ln((r + 0.00001) / 32767) over the generator's values.
Moments draw_moments() {
    const TExponentialDraws& draws = exponential_draws();
    Moments m;
    for (double d : draws) m.mean += d;
    m.mean /= draws.size();
    for (double d : draws) m.variance += (d - m.mean) * (d - m.mean);
    m.variance /= draws.size();
    return m;
}

class Trials : public NetworkTest {
protected:
    void prepare(int start, int end) {
        model.settings.jstart = start;
        model.settings.jend = end;
        find_pathes(model.pathes, start, end, network.conn_matrix);
    }
    void run(int ntests, int nbars) { run_trials(model, network, model.settings.jstart, model.settings.jend, ntests, nbars, random); }
};

TEST_F(Trials, DrawsHaveTheKnownMean) { EXPECT_NEAR(draw_moments().mean, 1.0004514, 1e-7); }

TEST_F(Trials, DefaultNetworkMeanTimesMatchTheExactValues) {
    prepare(0, 9);
    const int n = 5000;
    run(n, 26);
    const Moments m = draw_moments();
    const double rate = default_path_rate(network);
    EXPECT_NEAR(rate, 2.585628e-4, 1e-15);
    // Every trial is one event: its time is one draw over the path's rate,
    // its repair figure one draw over the repair intensity.
    const double se = std::sqrt(m.variance / n);
    EXPECT_NEAR(model.results.Tc, m.mean / rate, 3 * se / rate);
    EXPECT_NEAR(model.results.Tc, 3869.28, 3 * se / rate);
    EXPECT_NEAR(model.results.Trep, m.mean / model.settings.repair_speed, 3 * se / model.settings.repair_speed);
    EXPECT_EQ(model.results.n_events, n);
    EXPECT_LE(model.results.Tmin, model.results.Tc);
    EXPECT_GE(model.results.Tmax, model.results.Tc);
    EXPECT_GT(model.results.Kr, 0.0);
    EXPECT_LT(model.results.Kr, 1.0);
}

// With repair an event fails an element only when its repair time g is at
// least its interval h; the intervals of the events held back still count.
// Events are independent, so with p = P(g >= h) the trial's time T has
// E[T] = E[h] / p and E[T^2] = (E[h^2] + 2 E[h; g < h] E[T]) / p.
TEST_F(Trials, RepairModeMatchesTheExactMeanOfHeldBackFailures) {
    prepare(0, 9);
    model.settings.with_repair = true;
    const int n = 20000;
    run(n, 26);

    const TExponentialDraws& draws = exponential_draws();
    const double rate = default_path_rate(network);
    std::vector<double> repair(draws.begin(), draws.end());
    for (double& g : repair) g /= model.settings.repair_speed;
    std::sort(repair.begin(), repair.end());
    double p = 0, mean_h = 0, mean_h2 = 0, held_back_h = 0;
    for (double d : draws) {
        const double h = d / rate;
        const double below = static_cast<double>(std::lower_bound(repair.begin(), repair.end(), h) - repair.begin()) /
                             repair.size();
        p += 1 - below;
        mean_h += h;
        mean_h2 += h * h;
        held_back_h += h * below;
    }
    const double count = draws.size();
    p /= count;
    mean_h /= count;
    mean_h2 /= count;
    held_back_h /= count;
    const double mean_t = mean_h / p;
    const double mean_t2 = (mean_h2 + 2 * held_back_h * mean_t) / p;
    const double se = std::sqrt((mean_t2 - mean_t * mean_t) / n);

    EXPECT_NEAR(model.results.Tc, mean_t, 4 * se);
    EXPECT_GT(model.results.Tc, 1.2 * 3869.28);
    EXPECT_GT(model.results.n_events, n);
}

// Every trial starts from the unbroken network, odd cells and all: a trial
// that began without a path would end with no event at all.
TEST_F(Trials, EveryTrialStartsFromTheUnbrokenNetwork) {
    network.conn_matrix = fully_tied();
    network.conn_matrix[cell(3, 3)] = 1;
    network.conn_matrix[cell(2, 5)] = 2;
    prepare(0, 9);
    run(300, 10);
    EXPECT_GE(model.results.n_events, 300);
    EXPECT_GT(model.results.Tmin, 0.0);
}

TEST_F(Trials, TwoGeneratorsRunSideBySideWithoutSharingTheirSequences) {
    prepare(0, 9);
    TRandom other(12345);
    run(200, 10);
    const double first = model.results.Tc;
    run_trials(model, network, 0, 9, 200, 10, other);
    EXPECT_EQ(model.results.Tc, first);
}

TEST_F(Trials, SameSeedRepeatsARunAndTheNextRunContinuesTheSequence) {
    network.conn_matrix = seven_parallel();
    prepare(0, 9);
    auto results = [&] {
        run(500, 20);
        return std::vector<double>{model.results.Tc, model.results.Tmin, model.results.Tmax, model.results.Trep, model.results.Kr};
    };
    random.seed(99);
    const auto first = results();
    const auto hist_count = model.results.hist_count;
    const auto second = results();
    random.seed(99);
    EXPECT_EQ(results(), first);
    EXPECT_EQ(model.results.hist_count, hist_count);
    EXPECT_NE(second, first);
}

// Blocks of trials draw from streams of their own and the statistics are
// formed in trial order, so the thread count changes no bit of any figure.
TEST_F(Trials, FiguresAreBitIdenticalForAnyNumberOfThreads) {
    struct Case {
        const char* name;
        TConnMatrix matrix;
        int start, end, ntests;
        bool with_repair;
    } cases[] = {
        {"built-in", default_conn_matrix(), 0, 9, 3 * kTrialsPerBlock + 17, false},
        {"fully tied", fully_tied(), 0, 9, 2 * kTrialsPerBlock + 1, false},
        {"fully tied with repair", fully_tied(), 3, 6, 2500, true},
        {"seven in parallel", seven_parallel(), 0, 9, 4000, true},
        {"one block", seven_parallel(), 0, 9, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        network.conn_matrix = c.matrix;
        prepare(c.start, c.end);
        model.settings.with_repair = c.with_repair;
        model.settings.repair_speed = 0.005;
        auto figures = [&](int threads) {
            model.settings.threads = threads;
            random.seed(2026);
            run(c.ntests, 30);
            return std::tuple{model.results.Tc, model.results.Tmin, model.results.Tmax, model.results.Trep, model.results.Kr, model.results.n_events,
                              model.results.hist_count, model.results.hist};
        };
        const auto one = figures(1);
        EXPECT_GE(std::get<5>(one), c.ntests);
        EXPECT_TRUE(figures(2) == one);
        EXPECT_TRUE(figures(7) == one);
    }
}

// An interval is drawn below the bound while the working elements' total
// rate is below the table's floor: every one of them, some, or none, and
// the count is the same for any number of threads.
TEST_F(Trials, IntervalsDrawnBelowTheBoundAreCounted) {
    struct Case {
        const char* name;
        TConnMatrix matrix;
        double rate;
        bool all, some;
    } cases[] = {
        {"built-in, ordinary rates", default_conn_matrix(), 1e-4, false, false},
        {"built-in, every total below the floor", default_conn_matrix(), 1e-10, true, true},
        {"fully tied, totals that fall below the floor", fully_tied(), 1e-10, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        network.conn_matrix = c.matrix;
        network.jfr.fill(c.rate);
        network.frtie = c.rate;
        prepare(0, 9);
        std::optional<std::int64_t> one_thread;
        for (const int threads : {1, 2, 7}) {
            model.settings.threads = threads;
            random.seed(2026);
            run(3 * kTrialsPerBlock + 5, 30);
            if (!one_thread) one_thread = model.results.capped_intervals;
            EXPECT_EQ(model.results.capped_intervals, *one_thread) << threads << " threads";
        }
        EXPECT_EQ(*one_thread == model.results.n_events, c.all);
        EXPECT_EQ(*one_thread > 0, c.some);
        EXPECT_LE(*one_thread, model.results.n_events);
    }
}

TEST(ThreadPool, RunsEveryTaskOnceAndReportsTheLowestFailure) {
    TThreadPool pool;
    for (const int threads : {1, 3, 16}) {
        for (const int tasks : {0, 1, 2, 50}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(tasks) + " tasks");
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(tasks));
            pool.run(threads, tasks, [&](int i) { ++runs[i]; });
            for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
        }
        // Tasks 7 and 30 fail; every task below 7 has run, whatever the order
        // in which the threads finished them.
        std::vector<std::atomic<int>> runs(40);
        try {
            pool.run(threads, 40, [&](int i) {
                ++runs[i];
                if (i == 7 || i == 30) throw ModelError("task " + std::to_string(i));
            });
            ADD_FAILURE() << "no error";
        } catch (const ModelError& e) {
            EXPECT_STREQ(e.what(), "task 7");
        }
        for (int i = 0; i <= 7; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

// A small job after a large one wakes the helpers it does not need; one that
// wakes only after the small job has ended must find no job and wait again.
TEST(ThreadPool, HelpersLeftOutOfAJobMayWakeAfterItHasEnded) {
    TThreadPool pool;
    std::atomic<int> runs{0};
    for (int round = 0; round < 2000; ++round) {
        pool.run(12, 12, [&](int) { ++runs; });
        pool.run(2, 2, [&](int) { ++runs; });
    }
    EXPECT_EQ(runs.load(), 2000 * 14);
}

// The generator's 15-bit values over 2^21 draws: a chi-square with 32767
// degrees of freedom (standard deviation 256) for all draws, and one for the
// draws from each quarter of an output.
TEST(Generator, DrawsAreUniformOverTheirValues) {
    TRandom random(20261222);
    const int per_value = 64;
    std::vector<int> counts(kRandomValues, 0);
    std::vector<std::vector<int>> quarter_counts(4, std::vector<int>(kRandomValues, 0));
    for (int i = 0; i < per_value * kRandomValues; ++i) {
        const int r = random.draw();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, kRandomMax);
        ++counts[r];
        ++quarter_counts[i % 4][r];
    }
    auto chi_square = [](const std::vector<int>& observed, double expected) {
        double sum = 0;
        for (int c : observed) sum += (c - expected) * (c - expected) / expected;
        return sum;
    };
    const double df = kRandomValues - 1;
    const double sd = std::sqrt(2 * df);
    EXPECT_NEAR(chi_square(counts, per_value), df, 5 * sd);
    for (const auto& quarter : quarter_counts) EXPECT_NEAR(chi_square(quarter, per_value / 4.0), df, 5 * sd);
}

TEST(Generator, SeedsAndKeysReproduceTheirStreams) {
    TRandom a(7), b(7), c(8);
    std::vector<int> from_a, from_b, from_c;
    for (int i = 0; i < 100; ++i) {
        from_a.push_back(a.draw());
        from_b.push_back(b.draw());
        from_c.push_back(c.draw());
    }
    EXPECT_EQ(from_a, from_b);
    EXPECT_NE(from_a, from_c);
    EXPECT_EQ(a.next64(), b.next64());
    std::seed_seq first{1u, 2u, 0u}, again{1u, 2u, 0u}, next_block{1u, 2u, 1u};
    TRandom s1(first), s2(again), s3(next_block);
    const std::uint64_t v1 = s1.next64();
    EXPECT_EQ(v1, s2.next64());
    EXPECT_NE(v1, s3.next64());
}

// E[h | h < B] and E[h^2 | h < B] for an exponential of rate l, B = 1e10.
Moments conditioned_moments(double l) {
    const double B = kMaxInterval;
    const double x = l * B;
    if (x < 1e-6) return {B / 2, B * B / 12};  // the uniform limit
    const double below = -std::expm1(-x);
    const double tail = std::exp(-x);
    const double mean = 1 / l - B * tail / below;
    const double second = (2 / (l * l) - tail * (B * B + 2 * B / l + 2 / (l * l))) / below;
    return {mean, second - mean * mean};
}

TEST(Intervals, EveryRateGivesABoundedIntervalFromAFixedNumberOfDraws) {
    const TExponentialDraws& draws = exponential_draws();
    const double floor = table_rate_floor();
    EXPECT_LT(draws[0] / floor, kMaxInterval);
    EXPECT_GE(draws[0] / std::nextafter(floor, 0.0), kMaxInterval);
    EXPECT_EQ(draws[kRandomMax], 0.0);
    EXPECT_GT(draws[kRandomMax - 1], 0.0);

    struct {
        double rate;
        int draws_per_interval;
    } cases[] = {{1.0, 1}, {2.585628e-4, 1}, {floor, 1}, {std::nextafter(floor, 0.0), 2}, {1e-10, 2},
                 {1e-14, 2}, {1e-300, 2}, {5e-324, 2}};
    for (auto c : cases) {
        SCOPED_TRACE(c.rate);
        TRandom random(99), follower(99);
        std::int64_t conditioned = 0;
        for (int i = 0; i < 1000; ++i) {
            const double h = draw_interval(random, c.rate, draws, floor, conditioned);
            ASSERT_GE(h, 0.0);
            ASSERT_LT(h, kMaxInterval);
            for (int d = 0; d < c.draws_per_interval; ++d) follower.draw();
        }
        EXPECT_EQ(random.draw(), follower.draw());
        // Every interval of the second way is one drawn below the bound.
        EXPECT_EQ(conditioned, c.draws_per_interval == 2 ? 1000 : 0);
    }
    EXPECT_LT(conditioned_interval(1 - 1e-16, 1e-300), kMaxInterval);
    EXPECT_LT(conditioned_interval(1 - 1e-16, 2e-9), kMaxInterval);
    EXPECT_GT(conditioned_interval(1e-9, 2e-9), 0.0);
    std::int64_t conditioned = 0;
    EXPECT_THROW(draw_interval(*std::make_unique<TRandom>(1), 0.0, draws, floor, conditioned), ModelError);
}

TEST(Intervals, TinyRatesKeepTheExponentialConditionedBelowTheBound) {
    const TExponentialDraws& draws = exponential_draws();
    const double floor = table_rate_floor();
    for (const double rate : {2e-9, 1e-9, 1e-10, 1e-12, 1e-300}) {
        SCOPED_TRACE(rate);
        TRandom random(4242);
        const int n = 40000;
        double sum = 0;
        std::int64_t conditioned = 0;
        for (int i = 0; i < n; ++i) sum += draw_interval(random, rate, draws, floor, conditioned);
        const Moments exact = conditioned_moments(rate);
        EXPECT_NEAR(sum / n, exact.mean, 4 * std::sqrt(exact.variance / n));
    }
}

TEST(HistogramSlot, LongestTimeGetsTheExtraSlot) {
    struct {
        int nbars;
        double time;
        double Tmax;
        int expected;
    } cases[] = {
        {26, 5000.0, 5000.0, 26}, {7, 0.1 * 3, 0.1 * 3, 7},    {26, 0.0, 5000.0, 0},
        {26, -3e-10, 5000.0, 0},  {5, 2.0, 10.0, 1},           {5, 1.9999999, 10.0, 0},
        {499, std::nextafter(1.0, 0.0), 1.0, 498}, {0, 3.0, 5.0, 0},
    };
    for (auto c : cases) EXPECT_EQ(histogram_slot(c.nbars, c.time, c.Tmax), c.expected) << c.time << "/" << c.Tmax;
    EXPECT_THROW(histogram_slot(26, 0.0, 0.0), ModelError);
}

TEST(ScaleHistogram, HeightsAreSharesOfTheModeAndOneUpToIt) {
    struct Case {
        int nbars;
        int ntests;
        std::vector<int> counts;
        std::vector<double> expected;
    } cases[] = {
        {5, 9, {1, 4, 2, 0, 1, 1}, {1, 1, 0.5, 0, 0.25}},
        {4, 10, {3, 1, 3, 2, 1}, {1, 1.0 / 3, 1, 2.0 / 3}},  // equal highest: the lower is the mode
        {4, 8, {0, 1, 4, 2, 1}, {1, 1, 1, 0.5}},
        {0, 5, {5}, {}},
    };
    for (const Case& c : cases) {
        std::array<std::int32_t, kHistSlots> counts{};
        std::copy(c.counts.begin(), c.counts.end(), counts.begin());
        std::array<double, kHistSlots> hist{};
        scale_histogram(counts, c.nbars, c.ntests, hist);
        for (int i = 0; i < c.nbars; ++i) EXPECT_DOUBLE_EQ(hist[i], c.expected[i]) << "interval " << i;
        for (int i = c.nbars; i < kHistSlots; ++i) ASSERT_EQ(hist[i], 0.0);
    }
}

TEST_F(Trials, NoBarsCountsEveryTrialInTheFirstSlot) {
    prepare(0, 9);
    run(40, 0);
    EXPECT_EQ(model.results.hist_count[0], 40);
    EXPECT_TRUE(std::all_of(model.results.hist.begin(), model.results.hist.end(), [](double h) { return h == 0; }));
}

TEST_F(Trials, LongestTrialLandsInTheExtraSlot) {
    prepare(0, 9);
    run(1000, 26);
    // Trials of one event can repeat the longest time exactly.
    EXPECT_GE(model.results.hist_count[26], 1);
    EXPECT_EQ(std::accumulate(model.results.hist_count.begin(), model.results.hist_count.begin() + 27, 0), 1000);
    EXPECT_EQ(*std::max_element(model.results.hist.begin(), model.results.hist.begin() + 26), 1.0);
    EXPECT_EQ(model.results.hist[0], 1.0);
}

void expect_model_error(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const ModelError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Ends that no path joins, or that are one node, are refused before the
// trials with TEndsNotJoined, which tells them from other refusals, and a
// message that names both nodes, with their names when they have them. The
// previous run's figures and paths stay. `split`, of 12 nodes given out of
// order: 0-3-1-2 and 4-6-5 joined, 7 alone, 8 -> 9 -> 10 one way only.
TEST(EndsNotJoined, AreRefusedBeforeTheTrialsNamingBothNodes) {
    TNetwork split;
    split.nodes.resize(12);
    for (TNode& node : split.nodes) node.rate = 1e-4;
    split.nodes[1].name = "Тверь";
    split.nodes[7].name = "Ostrava";
    for (auto [a, b, one_way] : {std::tuple{3, 1, false}, {0, 3, false}, {2, 1, false}, {6, 5, false}, {4, 6, false},
                                 {8, 9, true}, {9, 10, true}, {11, 2, false}})
        split.ties.push_back({a, b, one_way, {}});
    split.frtie = 1e-4;
    TMatrixNetwork cut = default_matrix_network();  // the only path 0-1-4-9 without its last tie
    cut.conn_matrix[cell(4, 9)] = cut.conn_matrix[cell(9, 4)] = 0;
    TMatrixNetwork one_way = default_matrix_network();  // 9 -> 4 only
    one_way.conn_matrix[cell(4, 9)] = 0;

    const std::string apart = " не соединены ни одним путём: сеть разделена";
    const struct {
        const char* label;
        TNetwork network;
        int start, end;
        std::string message;
    } cases[] = {
        {"isolated start", split, 7, 2, "Вершины 7 («Ostrava») и 2" + apart},
        {"isolated end", split, 1, 7, "Вершины 1 («Тверь») и 7 («Ostrava»)" + apart},
        {"two components", split, 5, 0, "Вершины 5 и 0" + apart},
        {"start = end", split, 3, 3, "Начальная и конечная вершины совпадают: вершина 3"},
        {"start = end with a name", split, 1, 1, "Начальная и конечная вершины совпадают: вершина 1 («Тверь»)"},
        {"against the one-way ties", split, 10, 8,
         "Ни один путь по направлениям связей не ведёт от вершины 10 к вершине 8"},
        {"ten-node matrix without a path", cut, 0, 9, "Вершины 0 и 9" + apart},
        {"ten-node matrix against its one-way tie", one_way, 0, 9,
         "Ни один путь по направлениям связей не ведёт от вершины 0 к вершине 9"},
        {"ten-node start = end", cut, 5, 5, "Начальная и конечная вершины совпадают: вершина 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TNetModel model;
        model.settings.ntests = 300;
        model.settings.jend = 3;  // joined to 0 in every network here
        TRandom random(4);
        run_modeling(model, c.network, {}, random);
        const double Tc = model.results.Tc, Tmax = model.results.Tmax, Kr = model.results.Kr;
        const TPathList paths = model.pathes;
        const auto hist = model.results.hist_count;

        model.settings.jstart = c.start;
        model.settings.jend = c.end;
        for (const bool trials_only : {false, true}) {
            try {
                if (trials_only) run_trials(model, c.network, c.start, c.end, 300, 26, random);
                else run_modeling(model, c.network, {}, random);
                ADD_FAILURE() << "no error, expected: " << c.message;
            } catch (const TEndsNotJoined& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
            EXPECT_EQ(model.results.Tc, Tc);
            EXPECT_EQ(model.results.Tmax, Tmax);
            EXPECT_EQ(model.results.Kr, Kr);
            EXPECT_EQ(model.results.hist_count, hist);
            EXPECT_TRUE(model.pathes == paths);
        }
    }
}

// A run that ends with an invalid operation (no trials; one trial with
// bars, whose longest time is its only one) leaves the results of the run
// before it whole: nothing half-written, no sum standing for a mean.
TEST_F(Trials, ARunEndingWithAnInvalidOperationLeavesTheResultsAsTheyWere) {
    prepare(0, 9);
    run(200, 26);
    const TRunResults before = model.results;
    ASSERT_GT(before.Tc, 0.0);
    for (const auto& [trials, bars] : {std::pair{0, 26}, std::pair{1, 3}}) {
        SCOPED_TRACE(trials);
        expect_model_error([&] { run(trials, bars); }, kInvalidOperationMessage);
        EXPECT_TRUE(model.results == before);
    }
}

TEST_F(Trials, NothingLeftToFailWhileAPathStandsDividesByZero) {
    network.frtie = 0;
    network.jfr.fill(0);
    network.jfr[2] = 1e-4;  // not on the path 0-1-4-9
    prepare(0, 9);
    expect_model_error([&] { run(10, 26); }, kDivisionByZeroMessage);
}

// Failure rates far below the repair intensity: nearly every event holds its
// failure back, and the first trial to reach the bound on events ends the run
// with a message instead of running for hours. The same rates without repair
// run as usual.
TEST_F(Trials, RepairThatHoldsBackNearlyEveryFailureEndsTheRunAtTheBound) {
    network.jfr.fill(1e-300);
    network.frtie = 1e-300;
    prepare(0, 9);
    run(20, 5);
    EXPECT_LE(model.results.n_events, 20 * 7);
    const double Tc = model.results.Tc;

    model.settings.with_repair = true;
    model.settings.repair_speed = kMaxRepairSpeed;
    try {
        run(20, 5);
        ADD_FAILURE() << "no error";
    } catch (const ModelError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Опыт не закончился за 10000000 событий")) << e.what();
    }
    EXPECT_EQ(model.results.Tc, Tc);
}

// What a caller asks of a run while it goes is looked at between blocks
// only: a progress callback and a cancel flag that stays unset change no
// bit of any figure, for any seed and thread count.
TEST_F(Trials, ProgressAndAnUnsetCancelFlagChangeNoFigure) {
    network.conn_matrix = fully_tied();
    prepare(0, 9);
    model.settings.with_repair = true;
    model.settings.repair_speed = 0.005;
    const int ntests = 4 * kTrialsPerBlock + 5;
    const int blocks = 5;
    for (const std::uint32_t seed : {1u, 2026u, 4294967295u}) {
        for (const int threads : {1, 3, 7}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads");
            model.settings.threads = threads;
            auto figures = [&] {
                return std::tuple{model.results.Tc, model.results.Tmin, model.results.Tmax, model.results.Trep, model.results.Kr, model.results.n_events,
                                  model.results.hist_count, model.results.hist, model.results.Tc_sd, model.results.survival.size()};
            };
            random.seed(seed);
            run_trials(model, network, 0, 9, ntests, 30, random);
            const auto plain = figures();

            std::atomic<bool> cancel{false};
            std::mutex mutex;
            std::vector<int> done;
            TRunControl control;
            control.cancel = &cancel;
            control.progress = [&](int trials, int asked) {
                const std::lock_guard lock(mutex);
                EXPECT_EQ(asked, ntests);
                done.push_back(trials);
            };
            random.seed(seed);
            run_trials(model, network, 0, 9, ntests, 30, random, control);
            EXPECT_TRUE(figures() == plain);
            // Once per block, each time with a count of its own, the last
            // with all of them.
            ASSERT_EQ(done.size(), static_cast<std::size_t>(blocks));
            std::sort(done.begin(), done.end());
            EXPECT_EQ(std::adjacent_find(done.begin(), done.end()), done.end());
            EXPECT_EQ(done.back(), ntests);
            EXPECT_GE(done.front(), 5);
        }
    }
}

TEST_F(Trials, CancellingEndsTheRunBeforeItsNextBlockAndKeepsTheResults) {
    prepare(0, 9);
    run(3000, 26);
    const TNetModel before = model;
    auto unchanged = [&] {
        return model.results.Tc == before.results.Tc && model.results.Tmin == before.results.Tmin && model.results.Tmax == before.results.Tmax &&
               model.results.Trep == before.results.Trep && model.results.Kr == before.results.Kr && model.results.n_events == before.results.n_events &&
               model.results.hist_count == before.results.hist_count && model.results.hist == before.results.hist &&
               model.results.Tc_sd == before.results.Tc_sd && model.results.survival == before.results.survival;
    };
    std::atomic<bool> cancel{false};
    TRunControl control;
    control.cancel = &cancel;

    // Asked for during the first block, on one thread: no second block runs.
    int calls = 0;
    control.progress = [&](int, int) {
        ++calls;
        cancel = true;
    };
    model.settings.threads = 1;
    expect_model_error([&] { run_trials(model, network, 0, 9, 5 * kTrialsPerBlock, 26, random, control); },
                       "Расчёт отменён");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(unchanged());

    // Asked for before the run, on several threads: no block runs at all.
    calls = 0;
    model.settings.threads = 4;
    EXPECT_THROW(run_trials(model, network, 0, 9, 5 * kTrialsPerBlock, 26, random, control), TRunCancelled);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(unchanged());
}

// Nothing on the path can fail: every block fails at its first event.
TEST_F(Trials, AFailingTrialReportsTheSameErrorOnAnyNumberOfThreads) {
    prepare(0, 9);
    run(100, 26);
    network.frtie = 0;
    network.jfr.fill(0);
    network.jfr[2] = 1e-4;  // not on the path 0-1-4-9
    for (const int threads : {1, 4, 7}) {
        model.settings.threads = threads;
        const double Tc = model.results.Tc;
        expect_model_error([&] { run(5 * kTrialsPerBlock, 26); }, kDivisionByZeroMessage);
        EXPECT_EQ(model.results.Tc, Tc);
    }
}

TEST_F(Trials, OutOfRangeParametersAreRefusedBeforeAnyTrial) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        int start, end, ntests, nbars;
        double tie_rate, node3_rate, repair_speed;
        std::string message_start;
    } cases[] = {
        {"trials above", 0, 9, 1000001, 26, 2e-7, 1e-5, 5e-4, "Количество опытов должно быть от 0 до 1000000"},
        {"trials below", 0, 9, -1, 26, 2e-7, 1e-5, 5e-4, "Количество опытов должно быть от 0 до 1000000"},
        {"bars above", 0, 9, 10, 500, 2e-7, 1e-5, 5e-4, "Количество интервалов должно быть от 0 до 499"},
        {"bars below", 0, 9, 10, -1, 2e-7, 1e-5, 5e-4, "Количество интервалов должно быть от 0 до 499"},
        {"start", 10, 9, 10, 26, 2e-7, 1e-5, 5e-4, "Начальная вершина должна быть от 0 до 9"},
        {"end", 0, -1, 10, 26, 2e-7, 1e-5, 5e-4, "Конечная вершина должна быть от 0 до 9"},
        {"negative tie rate", 0, 9, 10, 26, -1e-7, 1e-5, 5e-4, "Интенсивность отказов связей"},
        {"NaN tie rate", 0, 9, 10, 26, nan, 1e-5, 5e-4, "Интенсивность отказов связей"},
        {"infinite node rate", 0, 9, 10, 26, 2e-7, inf, 5e-4, "Интенсивность отказов вершины 3"},
        {"negative repair", 0, 9, 10, 26, 2e-7, 1e-5, -1.0, "Интенсивность восстановления"},
        {"no repair", 0, 9, 10, 26, 2e-7, 1e-5, 0.0, "Интенсивность восстановления должна быть положительным"},
    };
    prepare(0, 9);
    run(100, 26);
    const double Tc = model.results.Tc;
    const auto hist_count = model.results.hist_count;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        network.frtie = c.tie_rate;
        network.jfr[3] = c.node3_rate;
        model.settings.repair_speed = c.repair_speed;
        try {
            run_trials(model, network, c.start, c.end, c.ntests, c.nbars, random);
            ADD_FAILURE() << "accepted";
        } catch (const ModelError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
        }
        EXPECT_EQ(model.results.Tc, Tc);
        EXPECT_EQ(model.results.hist_count, hist_count);
    }
}

TEST_F(Trials, ThreadCountOutsideItsRangeIsRefused) {
    prepare(0, 9);
    for (const int threads : {0, -1, kMaxThreads + 1}) {
        model.settings.threads = threads;
        expect_model_error([&] { run(10, 26); }, "Количество потоков должно быть от 1 до 256 (задано " +
                                                     std::to_string(threads) + ")");
    }
}

TEST_F(Trials, LimitsThemselvesAreAccepted) {
    prepare(0, 9);
    run(kMaxTrials, kMaxBars);
    EXPECT_EQ(model.results.n_events, kMaxTrials);
    EXPECT_GE(model.results.hist_count[kMaxBars], 1);
    EXPECT_EQ(std::accumulate(model.results.hist_count.begin(), model.results.hist_count.end(), 0), kMaxTrials);
}

}  // namespace
}  // namespace netrel::testing
