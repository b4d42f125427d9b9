// The trials of networks with common causes (groups) and Weibull lives,
// against the exact analysis: the mean within four standard errors and R(t)
// at points of the trials' survival curve within four standard errors of a
// proportion, with a fixed seed; and what they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "error_message.h"
#include "exact_model.h"
#include "modeling.h"
#include "trial_statistics.h"
#include "trials.h"

namespace netrel::testing {
namespace {

// The exponential intervals of the table average 1.0004514 times the exact
// interval; Weibull lives and the strikes among them are drawn exactly.
constexpr double kTableBias = 1.0004514;

// Twelve nodes numbered and tied out of order: from 0 to 5 by the chain
// 0-3-7, then 7-5; by 0-2, with 2-7 and 2-4 across; by 4-5 and the chain
// 4-1-6-5. Nodes 8, 9, 10 form a part of their own, 11 stands alone.
TNetwork two_chains() {
    TNetwork network;
    network.nodes.resize(12);
    for (int v = 0; v < network.n(); ++v) network.nodes[v].rate = 2e-5 * (1 + v % 4);
    for (auto [a, b] : {std::pair{7, 3}, {5, 7}, {9, 8}, {2, 0}, {3, 0}, {2, 7}, {4, 2}, {6, 5}, {5, 4}, {1, 4},
                        {1, 6}, {9, 10}})
        network.ties.push_back({a, b, false, {}});
    network.frtie = 3e-5;
    network.ties[4].rate = 1e-4;  // 3-0
    return network;
}

// A duct under the ties 7-3 and 2-7 and node 1; a flood of 2, 4 and of 9
// in the other part.
std::vector<TGroup> inner_groups() { return {{"duct", 4e-5, {1}, {0, 5}}, {"flood", 2e-5, {2, 4, 9}, {}}}; }

struct Figures {
    double Tc = 0;
    double se = 0;
    std::vector<TSurvivalPoint> survival;
    std::vector<double> times;  // Tc, Tmin, Tmax, sd
};

Figures run(const TNetwork& network, int start, int end, int trials, int threads, std::uint32_t seed) {
    TNetModel model;
    model.settings.jstart = start;
    model.settings.jend = end;
    model.settings.ntests = trials;
    model.settings.threads = threads;
    TRandom random(seed);
    run_modeling(model, network, {}, random);
    return {model.results.Tc, *model.results.Tc_se, model.results.survival, {model.results.Tc, model.results.Tmin, model.results.Tmax, *model.results.Tc_sd}};
}

// The trials' mean and their survival at the curve's points nearest below
// half, one and two exact means, against the exact figures.
void expect_trials_match_exact(const TNetwork& network, int start, int end, double bias, int trials,
                               std::uint32_t seed) {
    const Figures f = run(network, start, end, trials, 4, seed);
    const TExactModel exact(network, two_terminal(start, end));
    const double mttf = exact.mttf();
    EXPECT_NEAR(f.Tc, bias * mttf, 4 * f.se) << "exact " << bias * mttf;
    for (const double share : {0.5, 1.0, 2.0}) {
        const TSurvivalPoint* point = &f.survival.front();
        for (const TSurvivalPoint& p : f.survival)
            if (p.t <= share * mttf) point = &p;
        const double R = exact.reliability({point->t / bias})[0];
        EXPECT_NEAR(point->S, R, 4 * std::sqrt(R * (1 - R) / trials) + 1e-9)
            << "at " << point->t << " (" << share << " mean)";
    }
}

TEST(TrialsWithCommonCauses, MeanAndSurvivalMatchTheExactAnalysis) {
    struct Case {
        const char* name;
        TNetwork network;
        int start, end;
        double bias;
    };
    std::vector<Case> cases;
    cases.push_back({"independent", two_chains(), 0, 5, kTableBias});
    TNetwork grouped = two_chains();
    grouped.groups = inner_groups();
    cases.push_back({"groups", grouped, 0, 5, kTableBias});
    // A strike at the end parts the ends at once, whatever else stands; so
    // does one at the start, which here takes a chain with it.
    TNetwork terminal = grouped;
    terminal.groups.push_back({"end", 3e-5, {5}, {10}});
    terminal.groups.push_back({"start", 1e-5, {0, 3}, {}});
    cases.push_back({"a group of a terminal", terminal, 0, 5, kTableBias});
    cases.push_back({"groups, ends reversed", grouped, 5, 0, kTableBias});
    for (const double shape : {0.5, 2.5}) {
        TNetwork worn = grouped;
        worn.life_shape = shape;
        worn.nodes[7].shape = 1;
        worn.ties[1].shape = 1.5;  // 5-7
        cases.push_back({shape < 1 ? "Weibull 0.5, groups" : "Weibull 2.5, groups", worn, 0, 5, 1.0});
    }
    TNetwork worn = terminal;
    worn.life_shape = 3;
    cases.push_back({"Weibull 3, a group of a terminal", worn, 0, 5, 1.0});
    worn = two_chains();
    worn.life_shape = 0.7;
    cases.push_back({"Weibull 0.7 alone", worn, 0, 5, 1.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_trials_match_exact(c.network, c.start, c.end, c.bias, 20000, 31);
    }
}

// A group that strikes far more often than anything fails on its own, and
// fails the whole of one way: the ends then hang on the other way alone.
// Its strike must be taken as failing every member at once.
TEST(TrialsWithCommonCauses, AStrikeFailsEveryMemberAtOnce) {
    TNetwork network = two_chains();
    network.groups = {{"all of 0-2-4-1-6", 1e-2, {1, 2, 4, 6}, {3, 6, 9, 10}}};
    expect_trials_match_exact(network, 0, 5, kTableBias, 20000, 5);
    network.life_shape = 1.8;
    expect_trials_match_exact(network, 0, 5, 1.0, 20000, 5);
}

TEST(TrialsWithCommonCauses, FiguresDoNotDependOnTheThreads) {
    TNetwork network = two_chains();
    network.groups = inner_groups();
    network.groups.push_back({"end", 3e-5, {5}, {}});
    for (const double shape : {1.0, 0.6}) {
        SCOPED_TRACE(shape);
        network.life_shape = shape;
        const Figures one = run(network, 0, 5, 3 * kTrialsPerBlock + 5, 1, 9);
        for (const int threads : {2, 5}) EXPECT_EQ(run(network, 0, 5, 3 * kTrialsPerBlock + 5, threads, 9).times, one.times);
    }
}

// Repair holds back the failure of one element with an exponential life: no
// group, no wear-out. The refusal comes before the trials and leaves the
// previous run's figures.
TEST(TrialsWithCommonCauses, RepairModeIsRefusedWithGroupsAndWeibullLives) {
    TNetwork grouped = two_chains();
    grouped.groups = inner_groups();
    TNetwork worn = two_chains();
    worn.nodes[2].shape = 2;
    const std::pair<const TNetwork*, const char*> cases[] = {
        {&grouped,
         "Опыты с восстановлением не моделируют группы общих отказов: восстановление задерживает отказ одного "
         "элемента, а группа выводит из строя сразу все свои элементы и только один раз"},
        {&worn,
         "Опыты с восстановлением не моделируют распределение Вейбулла: восстановление задерживает только отказы с "
         "экспоненциальным временем жизни (форма 1)"},
    };
    for (const auto& [network, message] : cases) {
        TNetModel model;
        model.settings.jstart = 0;
        model.settings.jend = 5;
        model.settings.ntests = 500;
        TRandom random(3);
        run_modeling(model, *network, {}, random);  // without repair they run
        const double Tc = model.results.Tc;
        const int paths = model.pathes.count();
        model.settings.with_repair = true;
        EXPECT_EQ(error_message([&] { run_modeling(model, *network, {}, random); }), message);
        EXPECT_EQ(error_message([&] { run_trials(model, *network, 0, 5, 500, 26, random); }), message);
        EXPECT_EQ(model.results.Tc, Tc);
        EXPECT_EQ(model.pathes.count(), paths);
    }
}

}  // namespace
}  // namespace netrel::testing
