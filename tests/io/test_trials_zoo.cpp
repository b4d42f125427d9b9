// The trials of Zoo networks as a user's command reads them, with regional
// groups and Weibull lives, against the exact analysis: the mean within four
// standard errors, and R(t) at points of the trials' survival curve within
// four standard errors of a proportion, with a fixed seed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "design_study.h"
#include "exact_model.h"
#include "modeling.h"
#include "network_file.h"
#include "trial_statistics.h"

namespace netrel {
namespace {

// Every node fails at 1e-5, every tie at 1e-4; `groups` regional groups of
// `radius_km` around the first nodes, or all of them.
TNetwork zoo_network(const std::string& name, double radius_km, double rate, std::size_t groups) {
    TNetwork network = load_any_network_file(std::string(NETREL_TEST_DATA) + "/networks/" + name + ".gml").file.network;
    for (TNode& node : network.nodes) node.rate = 1e-5;
    network.frtie = 1e-4;
    network.groups = regional_groups(network, radius_km, rate);
    if (network.groups.size() > groups) network.groups.resize(groups);
    return network;
}

TEST(TrialsZoo, RegionalGroupsAndWeibullLivesMatchTheExactAnalysis) {
    struct Case {
        const char* name;
        double radius_km, rate;
        std::size_t groups;
        double shape;
        int start, end;
    };
    const Case cases[] = {
        {"Abilene", 400, 2e-5, 8, 1, 0, 3},  {"Abilene", 400, 2e-5, 8, 0.6, 0, 3},
        {"Abilene", 400, 2e-5, 8, 2.5, 3, 0}, {"Geant2012", 300, 3e-5, 6, 1, 11, 33},
        {"Geant2012", 300, 3e-5, 6, 0.6, 11, 33}, {"Geant2012", 300, 3e-5, 6, 2.5, 33, 11},
    };
    constexpr int kTrials = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << ", shape " << c.shape << ", " << c.start << "-" << c.end);
        TNetwork network = zoo_network(c.name, c.radius_km, c.rate, c.groups);
        ASSERT_EQ(network.groups.size(), c.groups);
        network.life_shape = c.shape;
        TNetModel model;
        model.settings.jstart = c.start;
        model.settings.jend = c.end;
        model.settings.ntests = kTrials;
        model.settings.threads = 4;
        TRandom random(2024);
        run_modeling(model, network, {}, random);
        // The table's exponential intervals average 1.0004514 times the
        // exact ones; Weibull lives and the strikes among them are exact.
        const double bias = c.shape == 1 ? 1.0004514 : 1.0;
        const TExactModel exact(network, two_terminal(c.start, c.end), nullptr, 4);
        const double mttf = exact.mttf();
        EXPECT_NEAR(model.results.Tc, bias * mttf, 4 * *model.results.Tc_se) << "exact " << bias * mttf;
        for (const double share : {0.3, 1.0, 2.5}) {
            const TSurvivalPoint* point = &model.results.survival.front();
            for (const TSurvivalPoint& p : model.results.survival)
                if (p.t <= share * mttf) point = &p;
            const double R = exact.reliability({point->t / bias})[0];
            EXPECT_NEAR(point->S, R, 4 * std::sqrt(R * (1 - R) / kTrials) + 1e-9) << "at " << point->t;
        }
    }
}

}  // namespace
}  // namespace netrel
