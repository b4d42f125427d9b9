#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "fixtures.h"
#include "pathes.h"
#include "trial_statistics.h"
#include "trials.h"

namespace netrel::testing {
namespace {

TEST(TimeSpread, HandComputedOnFiveTimes) {
    // Mean 3, squares 4 + 1 + 0 + 1 + 4 = 10 over n - 1 = 4.
    const std::vector<double> times = {1, 5, 3, 2, 4};
    const TTimeSpread spread = time_spread(times, 3);
    ASSERT_TRUE(spread.sd && spread.se && spread.ci95);
    EXPECT_DOUBLE_EQ(*spread.sd, std::sqrt(2.5));
    EXPECT_DOUBLE_EQ(*spread.se, std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(spread.ci95->low, 3 - 1.96 * std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(spread.ci95->high, 3 + 1.96 * std::sqrt(0.5));
}

// The spread scales with the times: their squares leave the range of a
// double from times of about 1e-155 and 1e155, but the deviations do not.
TEST(TimeSpread, ScalesWithTheTimesAtEveryMagnitude) {
    const std::vector<double> base = {1, 5, 3, 2, 4};
    for (const double unit : {1e-300, 1e-200, 1e-170, 1e-155, 1e-20, 1.0, 1e20, 1e155, 1e170, 1e200, 1e300}) {
        SCOPED_TRACE(unit);
        std::vector<double> times;
        for (const double t : base) times.push_back(t * unit);
        const TTimeSpread spread = time_spread(times, 3 * unit);
        ASSERT_TRUE(spread.sd && spread.se);
        EXPECT_NEAR(*spread.sd, std::sqrt(2.5) * unit, 1e-14 * std::sqrt(2.5) * unit);
        EXPECT_NEAR(*spread.se, std::sqrt(0.5) * unit, 1e-14 * std::sqrt(0.5) * unit);
    }
    // Times far apart, one of them subnormal, and a mean of 0.
    const TTimeSpread wide = time_spread(std::vector<double>{5e-324, 1e300, 0, 2e300}, 0.75e300);
    ASSERT_TRUE(wide.sd);
    EXPECT_NEAR(*wide.sd, std::sqrt((0.5625 + 0.0625 + 0.5625 + 1.5625) / 3) * 1e300, 1e-14 * 1e300);
    const TTimeSpread around_zero = time_spread(std::vector<double>{-1e-200, 1e-200}, 0);
    ASSERT_TRUE(around_zero.sd);
    EXPECT_NEAR(*around_zero.sd, std::sqrt(2.0) * 1e-200, 1e-14 * 1e-200);
}

// Scaling by a power of two changes no rounding: at ordinary times the
// figures are those of the plain sum of squares, bit for bit.
TEST(TimeSpread, OrdinaryTimesGiveThePlainSumsFigures) {
    std::mt19937 engine(5);
    std::exponential_distribution<double> draw(1.0 / 3869);
    std::vector<double> times(20000);
    for (double& t : times) t = draw(engine);
    double mean = 0;
    for (const double t : times) mean += t;
    mean /= static_cast<double>(times.size());
    std::array<double, 4> squares{};
    std::size_t i = 0;
    for (; i + 4 <= times.size(); i += 4) {
        for (std::size_t k = 0; k < 4; ++k) squares[k] += (times[i + k] - mean) * (times[i + k] - mean);
    }
    const double plain = std::sqrt(((squares[0] + squares[1]) + (squares[2] + squares[3])) / (times.size() - 1.0));
    EXPECT_EQ(time_spread(times, mean).sd, plain);
}

TEST(TimeSpread, NeedsTwoTimes) {
    for (const std::vector<double>& times : {std::vector<double>{}, std::vector<double>{7}}) {
        const TTimeSpread spread = time_spread(times, 3);
        EXPECT_FALSE(spread.sd || spread.se || spread.ci95) << times.size() << " times";
    }
    const TTimeSpread equal = time_spread(std::vector<double>{2, 2}, 2);
    EXPECT_EQ(equal.sd, 0.0);
    EXPECT_EQ(equal.ci95, (TInterval{2, 2}));
}

struct CurveCase {
    const char* name;
    std::vector<double> times;
    std::vector<std::pair<double, double>> steps;  // t, S
};

TEST(SurvivalCurve, StepsOfSmallSamples) {
    const CurveCase cases[] = {
        {"one time", {4}, {{0, 1}, {4, 0}}},
        {"equal times", {2, 2, 2}, {{0, 1}, {2, 0}}},
        {"shared steps", {3, 1, 2, 2, 5}, {{0, 1}, {1, 0.8}, {2, 0.4}, {3, 0.2}, {5, 0}}},
        // A time at or below 0 (a draw of 32767 gives one) is the first
        // step itself: no point at (0, 1).
        {"times at and below 0", {-3e-10, 0, 2}, {{-3e-10, 2.0 / 3}, {0, 1.0 / 3}, {2, 0}}},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TSurvivalPoint> curve = survival_curve(c.times);
        ASSERT_EQ(curve.size(), c.steps.size());
        const double band = std::sqrt(std::log(40.0) / (2.0 * c.times.size()));
        for (std::size_t i = 0; i < curve.size(); ++i) {
            EXPECT_EQ(curve[i].t, c.steps[i].first) << "point " << i;
            EXPECT_DOUBLE_EQ(curve[i].S, c.steps[i].second) << "point " << i;
            EXPECT_DOUBLE_EQ(curve[i].low, std::max(0.0, c.steps[i].second - band)) << "point " << i;
            EXPECT_DOUBLE_EQ(curve[i].high, std::min(1.0, c.steps[i].second + band)) << "point " << i;
        }
    }
    EXPECT_TRUE(survival_curve(std::vector<double>{}).empty());
}

TEST(SurvivalCurve, BandNarrowsWithTheSquareRootOfTheTrials) {
    EXPECT_NEAR(survival_band_halfwidth(20000), 0.0096032, 1e-7);
    EXPECT_DOUBLE_EQ(survival_band_halfwidth(80000), survival_band_halfwidth(20000) / 2);
}

// Many times, some repeated: at most 1000 points, every one an exact value
// of S at a time where S steps, the first and last steps kept, and no step
// drawn later than a thousandth of the time range after it happens.
TEST(SurvivalCurve, ThinnedCurveKeepsExactStepsAndItsEnds) {
    std::mt19937 engine(5);
    std::exponential_distribution<double> exponential(1e-3);
    std::vector<double> times;
    for (int i = 0; i < 200000; ++i) times.push_back(1 + std::round(exponential(engine) * 10) / 10);
    times.push_back(0.25);  // the smallest, alone
    const std::vector<TSurvivalPoint> curve = survival_curve(times);

    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double n = static_cast<double>(times.size());
    auto S = [&](double t) { return static_cast<double>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), t)) / n; };

    ASSERT_LE(curve.size(), static_cast<std::size_t>(kMaxSurvivalPoints));
    ASSERT_GT(curve.size(), 500u);
    EXPECT_EQ(curve.front(), (TSurvivalPoint{0, 1, 1 - survival_band_halfwidth(times.size()), 1}));
    EXPECT_EQ(curve[1].t, 0.25);
    EXPECT_EQ(curve[1].S, (n - 1) / n);
    EXPECT_EQ(curve.back().t, sorted.back());
    EXPECT_EQ(curve.back().S, 0.0);
    for (std::size_t i = 1; i < curve.size(); ++i) {
        EXPECT_GT(curve[i].t, curve[i - 1].t) << "point " << i;
        EXPECT_EQ(curve[i].S, S(curve[i].t)) << "point " << i;
        EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), curve[i].t)) << "point " << i;
    }
    const double slice = (sorted.back() - sorted.front()) / (kMaxSurvivalPoints - 2);
    for (std::size_t i = 0; i < sorted.size(); i += 97) {
        const auto drawn = std::lower_bound(curve.begin(), curve.end(), sorted[i],
                                            [](const TSurvivalPoint& p, double t) { return p.t < t; });
        ASSERT_NE(drawn, curve.end());
        EXPECT_LE(drawn->t - sorted[i], slice * (1 + 1e-12)) << "time " << sorted[i];
    }
}

// A sample that fits the slices keeps every step.
TEST(SurvivalCurve, EvenlySpreadTimesKeepEveryStep) {
    std::vector<double> times;
    for (int i = 500; i >= 1; --i) times.push_back(i);
    const std::vector<TSurvivalPoint> curve = survival_curve(times);
    ASSERT_EQ(curve.size(), 501u);
    for (int i = 1; i <= 500; ++i) {
        EXPECT_EQ(curve[i].t, i);
        EXPECT_DOUBLE_EQ(curve[i].S, (500 - i) / 500.0);
    }
}

class TrialStatistics : public NetworkTest {
protected:
    void run(int ntests, int nbars, bool with_repair) {
        find_pathes(model.pathes, 0, 9, network.conn_matrix);
        model.settings.with_repair = with_repair;
        run_trials(model, network, 0, 9, ntests, nbars, random);
    }
};

// The built-in network from 0 to 9 is one path: every trial is one event
// whose time is one draw over the path's rate, and S(t) = exp(-rate t)
// nearly; the statistics are of whatever times the trials made.
TEST_F(TrialStatistics, RunLeavesSpreadAndCurveOfItsTimes) {
    for (bool with_repair : {false, true}) {
        SCOPED_TRACE(with_repair ? "with repair" : "without repair");
        run(3000, 26, with_repair);
        ASSERT_TRUE(model.results.Tc_sd && model.results.Tc_se && model.results.Tc_ci95);
        EXPECT_EQ(*model.results.Tc_se, *model.results.Tc_sd / std::sqrt(3000.0));
        EXPECT_EQ(model.results.Tc_ci95->low, model.results.Tc - 1.96 * *model.results.Tc_se);
        EXPECT_EQ(model.results.Tc_ci95->high, model.results.Tc + 1.96 * *model.results.Tc_se);
        if (!with_repair) {
            // The times are the draws over the path's rate. The sample
            // standard deviation of n exponential times has a standard
            // error of sigma sqrt((kurtosis - 1) / (4 n)), kurtosis 9.
            const TExponentialDraws& draws = exponential_draws();
            double mean = 0, square = 0;
            for (double d : draws) mean += d, square += d * d;
            mean /= draws.size();
            const double rate = network.jfr[0] + network.jfr[1] + network.jfr[4] + network.jfr[9] + 3 * network.frtie;
            const double sigma = std::sqrt(square / draws.size() - mean * mean) / rate;
            EXPECT_NEAR(*model.results.Tc_sd, sigma, 4 * sigma * std::sqrt(8 / (4 * 3000.0)));
        }
        ASSERT_GE(model.results.survival.size(), 3u);
        EXPECT_EQ(model.results.survival.front().S, 1.0);
        EXPECT_EQ(model.results.survival[1].t, model.results.Tmin);
        EXPECT_EQ(model.results.survival.back().t, model.results.Tmax);
        EXPECT_EQ(model.results.survival.back().S, 0.0);
    }
}

// With every rate 1e300 the times are of about 1e-300: the spread must be
// that of the same run's times at rate 1, scaled, not 0.
TEST_F(TrialStatistics, SpreadOfHugeRatesIsThatOfTheScaledTimes) {
    std::optional<double> sd_at_one;
    for (const double rate : {1.0, 1e170, 1e300}) {
        SCOPED_TRACE(rate);
        network.jfr.fill(rate);
        network.frtie = rate;
        random = TRandom(3);
        run(2000, 26, false);
        ASSERT_TRUE(model.results.Tc_sd);
        if (!sd_at_one) sd_at_one = *model.results.Tc_sd;
        EXPECT_NEAR(*model.results.Tc_sd * rate, *sd_at_one, 1e-12 * *sd_at_one);
        EXPECT_NEAR(*model.results.Tc_se * std::sqrt(2000.0), *model.results.Tc_sd, 1e-15 * *model.results.Tc_sd);
    }
}

// A single trial with no intervals is a run that ends well; its times have
// no spread, and its curve is one step.
TEST_F(TrialStatistics, SingleTrialHasNoSpread) {
    run(1, 0, false);
    EXPECT_FALSE(model.results.Tc_sd || model.results.Tc_se || model.results.Tc_ci95);
    ASSERT_EQ(model.results.survival.size(), 2u);
    EXPECT_EQ(model.results.survival[1].t, model.results.Tc);
    EXPECT_EQ(model.results.survival[1].S, 0.0);
    EXPECT_EQ(model.results.survival[1].low, 0.0);
    EXPECT_EQ(model.results.survival[1].high, 1.0);
}

}  // namespace
}  // namespace netrel::testing
