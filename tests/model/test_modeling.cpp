/*
 * Runs the whole modeling of a network and checks the results against figures worked out
 * separately: exponentials for the curve, inclusion-exclusion for the mean time to failure, and
 * bounds where no exact figure is at hand. run_modeling takes its settings from the model, which
 * must be filled in before the call; it returns the chart and leaves times, histogram and paths in
 * the model, so the tests look at both. Its callback comes after the trials, which lets a test
 * tell a refusal before them from an error after them.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "error_message.h"
#include "fixtures.h"
#include "model_error.h"
#include "modeling.h"
#include "pathes.h"
#include "trials.h"

namespace netrel::testing {
namespace {

// The tests change the fixture's model and network in place. GoogleTest builds a new fixture for
// each test, so such changes do not reach the next one.
class Modeling : public NetworkTest {};

// The path 0, 1, 4, 9 works only while its four nodes and the three ties between them do, so their
// rates add up.
double default_path_rate(const TMatrixNetwork& n) { return n.jfr[0] + n.jfr[1] + n.jfr[4] + n.jfr[9] + 3 * n.frtie; }

TEST_F(Modeling, DefaultRunDrawsTheSinglePathCurveAndItsBars) {
    const TChartData chart = run_modeling(model, network, {}, random);
    const int nbars = model.nbars;
    const double bar_width = model.Tmax / nbars;
    const double rate = default_path_rate(network);

    EXPECT_EQ(chart.axis_max, model.Tmax);
    const auto points = chart.line_points.size();
    // The line has five samples per bar, and rounding of the step may let one more fall just below
    // Tmax: 26 bars give 130 or 131 points.
    EXPECT_TRUE(points == 5u * nbars || points == 5u * nbars + 1) << points;
    EXPECT_EQ(chart.line_points[0].x, 0.0);
    EXPECT_EQ(chart.line_points[0].y, 1.0);
    for (const TChartPoint& p : chart.line_points) {
        ASSERT_NEAR(p.y, std::exp(-rate * p.x), 1e-12) << p.x;
        ASSERT_TRUE(p.label.empty());
        ASSERT_LT(p.x, model.Tmax);
    }

    ASSERT_EQ(chart.bar_points.size(), static_cast<std::size_t>(nbars));
    // Every fifth line sample is a bar; the one after the last bar still counts in the labels' sum.
    double hist_sum = 0;
    for (std::size_t i = 0; i < points; i += 5) hist_sum += chart.line_points[i].y;
    long long labels = 0;
    for (int k = 0; k < nbars; ++k) {
        const TChartPoint& bar = chart.bar_points[k];
        SCOPED_TRACE("bar " + std::to_string(k));
        EXPECT_NEAR(bar.x, k * bar_width, 1e-9 * model.Tmax);
        EXPECT_EQ(bar.y, chart.line_points[5 * k].y);
        EXPECT_EQ(bar.y, model.curve_samples[k]);
        // The cast cuts the fraction off: with 1000 trials, a height of 0.5 and a sum of 8, the
        // share 62.5 is labelled 62.
        EXPECT_EQ(bar.label, std::to_string(static_cast<long long>(model.ntests * bar.y / hist_sum)));
        labels += std::stoll(bar.label);
    }
    EXPECT_EQ(chart.bar_points[0].y, 1.0);
    EXPECT_LE(labels, model.ntests);
    // Each cut loses less than one trial, so nbars labels lose less than nbars in all; the further
    // 1 leaves room for the share of a sample after the last bar, which no label shows.
    EXPECT_GT(labels, model.ntests - nbars - 1);
}

TEST_F(Modeling, RepairStretchesTheLineOverTheBars) {
    model.with_repair = true;
    model.nbars = 10;
    const TChartData chart = run_modeling(model, network, {}, random);
    const double rate = default_path_rate(network);
    const double bar_width = model.Tmax / model.nbars;

    // Repair multiplies the rate in the exponent by 0.194, for the line and the bars alike.
    for (const TChartPoint& p : chart.line_points) ASSERT_NEAR(p.y, std::exp(-rate * 0.194 * p.x), 1e-12);
    for (int k = 0; k < model.nbars; ++k) {
        const TChartPoint& bar = chart.bar_points[k];
        // Here line sample k stands at bar k, where a run without repair has sample 5k: the line's
        // step is a whole bar width.
        EXPECT_NEAR(chart.line_points[k].x, k * bar_width, 1e-9 * model.Tmax);
        EXPECT_NEAR(chart.line_points[k].y, bar.y, 1e-12) << "bar " << k;
        EXPECT_NEAR(bar.y, std::exp(-rate * 0.194 * bar.x), 1e-12);
    }
    // Fifty samples one bar width apart end at 49 widths, or 4.9 times the axis of ten bars.
    EXPECT_GT(chart.line_points.back().x, 4 * chart.axis_max);
}

// The curve groups paths of one rate; it must equal the product over every
// path, on the ten-node engine and on that of any network alike.
TEST_F(Modeling, CurveEqualsTheProductOverEveryPath) {
    // Nodes 0 to 3 are all tied to one another, and 1, 2 and 3 lead to 9. A path visits one, two
    // or three of these in some order: 3 + 6 + 6 = 15 paths.
    network.conn_matrix = tied({{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {1, 9}, {2, 9}, {3, 9}});
    model.ntests = 300;
    TNetwork own_rates = network;
    // Rates that depend on the ends give paths of equal length different totals, so they can no
    // longer be grouped by length: tie 1-2 gets 9e-6, tie 1-9 gets 3e-5.
    for (TTie& tie : own_rates.ties) tie.rate = 3e-6 * (tie.a + tie.b);
    for (const TNetwork& net : {TNetwork(network), own_rates}) {
        const TChartData chart = run_modeling(model, net, {}, random);
        const auto paths = listed_paths(model.pathes);
        ASSERT_EQ(paths.size(), 15u);
        for (const TChartPoint& point : chart.line_points) {
            double product = 1;
            for (const auto& path : paths) {
                double rate = 0;
                for (int v : path) rate += net.nodes[v].rate;
                for (std::size_t i = 0; i + 1 < path.size(); ++i) {
                    // A tie may be listed from either end, and a path may cross it either way, so
                    // both pairs are put in order before they are compared.
                    for (const TTie& tie : net.ties)
                        if (std::minmax(tie.a, tie.b) == std::minmax(path[i], path[i + 1])) rate += net.tie_rate(tie);
                }
                // The factor is the chance that this path has failed by point.x; one minus the
                // product is the chance that at least one still works, taking the paths as
                // independent.
                product *= 1 - std::exp(-rate * point.x);
            }
            ASSERT_NEAR(point.y, 1 - product, 1e-14) << point.x;
        }
    }
}

// Nodes 1..7 in parallel between 0 and 8, then 8-9. With independent
// exponential lifetimes, R(t) = exp(-a t) (1 - prod (1 - exp(-b_i t))), a the
// rate of the chain 0, 8, 9 and tie 8-9, b_i that of branch i. Its integral is
// the mean time to failure; the trials' intervals have the mean of the
// generator's draws instead of 1, which scales it.
TEST_F(Modeling, ParallelNodesMatchTheExactMeanTimeToFailure) {
    network.conn_matrix = seven_parallel();
    const double chain = network.jfr[0] + network.jfr[8] + network.jfr[9] + network.frtie;
    double mean = 0;
    double second_moment = 0;
    // Multiplying out the product turns R(t) into a sum of exponentials, one for each nonempty set
    // of branches, with a plus sign for sets of odd size. The count starts at 1 because the empty
    // set cancels against the leading 1.
    for (unsigned set = 1; set < (1u << 7); ++set) {
        double rate = chain;
        for (int i = 0; i < 7; ++i)
            if (set & (1u << i)) rate += network.jfr[i + 1] + 2 * network.frtie;
        const double sign = std::popcount(set) % 2 == 1 ? 1 : -1;
        mean += sign / rate;
        // The integral of exp(-rate t) is 1 / rate, and that of 2 t exp(-rate t), which gives the
        // second moment, is 2 / rate^2.
        second_moment += sign * 2 / (rate * rate);
    }
    const TExponentialDraws& draws = exponential_draws();
    double draw_mean = 0, draw_square = 0;
    for (double d : draws) draw_mean += d, draw_square += d * d;
    draw_mean /= draws.size();
    // A trial's time adds up intervals. Their own scatter grows with the draws' variance, while
    // the scatter from which element fails next grows with the squared mean, so the larger of the
    // two covers both.
    const double draw_variance = draw_square / draws.size() - draw_mean * draw_mean;

    model.ntests = 20000;
    run_modeling(model, network, {}, random);
    // The draws' variance and squared mean bound how far the trials' variance can exceed the exact one.
    const double variance = std::max(draw_variance, draw_mean * draw_mean) * (second_moment - mean * mean);
    const double se = std::sqrt(variance / model.ntests);
    EXPECT_NEAR(model.Tc, draw_mean * mean, 3 * se) << "exact " << draw_mean * mean;
    // Keeps the tolerance itself below 3 % of the mean; a wide one would let a wrong Tc pass.
    EXPECT_LT(3 * se, 0.03 * mean);
}

TEST_F(Modeling, NoBarsDivideByZeroAfterTheTrials) {
    model.nbars = 0;
    int trials_done = 0;
    EXPECT_EQ(error_message([&] { run_modeling(model, network, [&] { ++trials_done; }, random); }),
              kDivisionByZeroMessage);
    EXPECT_GT(model.Tc, 0.0);
    EXPECT_GT(model.Tmax, 0.0);
    // With no bars to spread them over, all trials are counted in slot 0; the division fails only
    // later, after the callback.
    EXPECT_EQ(model.hist_count[0], model.ntests);
    EXPECT_EQ(trials_done, 1);
}

TEST_F(Modeling, EndsThatAreOneNodeAreRefusedBeforeTheTrials) {
    model.jstart = model.jend = 5;
    bool trials_done = false;
    // The inner handler reads the message and throws the exception on, so that EXPECT_THROW still
    // sees its type.
    EXPECT_THROW(
        {
            try {
                run_modeling(model, network, [&] { trials_done = true; }, random);
            } catch (const TEndsNotJoined& e) {
                EXPECT_STREQ(e.what(), "Начальная и конечная вершины совпадают: вершина 5");
                throw;
            }
        },
        TEndsNotJoined);
    EXPECT_FALSE(trials_done);
}

TEST_F(Modeling, RefusedRunLeavesTheLatestResultsAndPaths) {
    run_modeling(model, network, {}, random);
    const double Tc = model.Tc, Kr = model.Kr, Tmax = model.Tmax;
    const TPathList paths = model.pathes;
    const auto hist = model.hist;

    // The other ties would give another path list, so a run that stored its paths before checking
    // the settings would show up in the comparison of pathes.
    network.conn_matrix = fully_tied();
    // One trial too many, one bar too many, and a negative number of bars. Zero bars are not among
    // them, since that run gets through its trials.
    for (auto [ntests, nbars] : {std::pair{kMaxTrials + 1, 26}, std::pair{100, kMaxBars + 1}, std::pair{100, -3}}) {
        model.ntests = ntests;
        model.nbars = nbars;
        EXPECT_THROW(run_modeling(model, network, {}, random), ModelError);
        EXPECT_EQ(model.Tc, Tc);
        EXPECT_EQ(model.Kr, Kr);
        EXPECT_EQ(model.Tmax, Tmax);
        EXPECT_TRUE(model.pathes == paths);
        EXPECT_EQ(model.hist, hist);
    }
}

// Rates that once gave NaN, a negative total rate, a far negative Tmin or an
// endless redraw: each run is refused with its message before its trials, or
// ends with finite, sound figures after a bounded number of events.
TEST_F(Modeling, HostileRatesAreRefusedOrGiveSoundFigures) {
    const TConnMatrix upper = [] {  // one-sided ties 0 -> 1 -> 2 -> 9, none listed as an element
        TConnMatrix m{};
        m[cell(0, 1)] = m[cell(1, 2)] = m[cell(2, 9)] = 1;
        return m;
    }();
    // The list may hold at most kNodes rates, as the copy does not check; nodes left out keep the
    // rate 0.
    auto rates = [](std::initializer_list<double> list) {
        std::array<double, kNodes> r{};
        std::copy(list.begin(), list.end(), r.begin());
        return r;
    };
    auto all = [](double rate) {
        std::array<double, kNodes> r{};
        r.fill(rate);
        return r;
    };
    // The two overflows are kept apart. Three ties of 1.5e308 overflow the path's sum, but are not
    // listed as elements. In the fully tied network 45 ties of 1e307 overflow the total, while the
    // longest path has nine of them, 9e307, which is still finite.
    struct Case {
        const char* name;
        TConnMatrix matrix;
        int start, end, ntests, nbars;
        double tie_rate;
        std::array<double, kNodes> node_rates;
        const char* refusal;  // the message's start, or none for a run that must succeed
    } cases[] = {
        {"overflowing path rate", upper, 0, 9, 200, 26, 1.5e308, default_jfr(),
         "Интенсивность отказов пути не является конечным числом"},
        {"overflowing total rate", fully_tied(), 0, 9, 200, 26, 1e307, default_jfr(),
         "Суммарная интенсивность отказов элементов не является конечным числом"},
        {"rates of mixed magnitude", fully_tied(), 3, 5, 34, 40, 0.0,
         rates({1e-17, 1e-14, 1, 5e-324, 0, 1e-17, 0.3, 5e-324, 1e-17, 1e-20}), nullptr},
        {"one large rate among tiny ones", fully_tied(), 0, 9, 200, 26, 0.0,
         rates({1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1, 1e-20, 1e-20, 1e-20, 1e-20}), nullptr},
        {"tiny rates", default_conn_matrix(), 0, 9, 200, 26, 0.0, all(1e-14), nullptr},
        {"rates far below the bound", default_conn_matrix(), 0, 9, 1000, 26, 1e-300, all(1e-300), nullptr},
        {"fully tied, far below the bound", fully_tied(), 0, 9, 300, 26, 1e-300, all(1e-300), nullptr},
        {"smallest rates", fully_tied(), 2, 7, 300, 26, 5e-324, all(5e-324), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        network = {c.matrix, c.node_rates, c.tie_rate};
        model.jstart = c.start;
        model.jend = c.end;
        model.ntests = c.ntests;
        model.nbars = c.nbars;
        // A value no run can produce: it must survive a refusal, and a successful run must replace
        // it.
        model.Tc = -1;
        bool trials_done = false;
        try {
            const TChartData chart = run_modeling(model, network, [&] { trials_done = true; }, random);
            ASSERT_EQ(c.refusal, nullptr) << "accepted";
            EXPECT_TRUE(std::isfinite(model.Tc) && model.Tc > 0) << model.Tc;
            EXPECT_GE(model.Tmin, 0.0);
            EXPECT_LE(model.Tmin, model.Tc);
            // Tmin is a trial's time: the lowest slot that holds a trial is its own.
            const int lowest = static_cast<int>(
                std::find_if(model.hist_count.begin(), model.hist_count.end(), [](int n) { return n > 0; }) -
                model.hist_count.begin());
            EXPECT_EQ(histogram_slot(c.nbars, model.Tmin, model.Tmax), lowest) << model.Tmin;
            EXPECT_LE(model.Tc, model.Tmax);
            // At a rate of 1e-300 an exponential time would be near 1e300, so this limit holds
            // only if the trials keep their times bounded however small the rates are.
            EXPECT_LT(model.Tmax, 1e10 * kMaxElements);
            EXPECT_TRUE(model.Kr >= 0 && model.Kr <= 1) << model.Kr;
            EXPECT_TRUE(std::isfinite(model.Trep));
            // Without repair every event fails an element.
            EXPECT_LE(model.n_events, static_cast<std::int64_t>(c.ntests) * kMaxElements);
            for (const TChartPoint& p : chart.line_points) ASSERT_TRUE(std::isfinite(p.y) && p.y >= 0 && p.y <= 1);
            for (const TChartPoint& p : chart.bar_points) {
                ASSERT_TRUE(std::isfinite(p.y));
                ASSERT_GE(std::stoll(p.label), 0) << p.label;
                ASSERT_LE(std::stoll(p.label), c.ntests) << p.label;
            }
        } catch (const ModelError& e) {
            ASSERT_NE(c.refusal, nullptr) << e.what();
            // Looking backwards from position 0 finds the text only at the very start; what
            // follows it in the message is left open.
            EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << e.what();
            EXPECT_FALSE(trials_done);
            EXPECT_EQ(model.Tc, -1);
        }
    }
}

TEST_F(Modeling, FullyTiedNetworkRunsWithEveryPath) {
    network.conn_matrix = fully_tied();
    model.ntests = 2000;
    model.with_repair = true;
    const TChartData chart = run_modeling(model, network, {}, random);
    // Between two ends lie eight other nodes, and a path takes any number of them in any order.
    // These choices add up to 109601 paths, the most that ten nodes allow.
    EXPECT_EQ(listed_paths(model.pathes).size(), static_cast<std::size_t>(kMaxPaths));
    EXPECT_EQ(chart.line_points[0].y, 1.0);
    EXPECT_EQ(chart.bar_points.size(), 26u);
    for (const TChartPoint& p : chart.line_points) {
        ASSERT_GE(p.y, 0.0);
        ASSERT_LE(p.y, 1.0);
    }
}

}  // namespace
}  // namespace netrel::testing
