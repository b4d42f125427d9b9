// The exact analysis of the Zoo networks as a user's command reads them (the
// network file reader), with every node rate 1e-5 and every tie 1e-4, nodes
// in file order.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "exact_model.h"
#include "frontier_reliability.h"
#include "model_error.h"
#include "network_file.h"

namespace netrel {
namespace {

TNetwork zoo_network(const std::string& name, const char* ending = ".gml") {
    TNetwork network =
        load_any_network_file(std::string(NETREL_TEST_DATA) + "/networks/" + name + ending).file.network;
    for (TNode& node : network.nodes) node.rate = 1e-5;
    network.frtie = 1e-4;
    return network;
}

TReliabilityGraph zoo(const std::string& name, const char* ending = ".gml") {
    return reliability_graph_of(zoo_network(name, ending));
}

TEST(FrontierZoo, ReferenceValuesFromBothFileForms) {
    struct {
        const char* name;
        int start, end;
        double mttf, R1000;
    } cases[] = {
        {"Abilene", 0, 3, 3250.050707151287, 0.89255801151311},
        {"Geant2012", 11, 33, 3173.221746961588, 0.8516317632212159},
        {"Globalcenter", 0, 1, 14516.398661907728, 0.9801986484771035},
    };
    for (const auto& c : cases) {
        for (const char* ending : {".gml", ".graphml"}) {
            SCOPED_TRACE(::testing::Message() << c.name << ending);
            const TExactModel model(zoo_network(c.name, ending), two_terminal(c.start, c.end));
            EXPECT_NEAR(model.mttf(), c.mttf, 1e-11 * c.mttf);
            EXPECT_NEAR(model.reliability({1000})[0], c.R1000, 1e-12);
        }
    }
    EXPECT_NEAR(exact_reliability(zoo_network("Abilene"), all_terminal(), {100})[0], 0.9879742289306158, 1e-13);
}

// Globalcenter's nine nodes all tied go to the recursion, which gives the
// same figures.
TEST(FrontierZoo, ChosenMethodGivesTheReferenceValues) {
    const TExactAnalysis a = analyse_exact(zoo_network("Globalcenter"), two_terminal(0, 1), 1000.0);
    EXPECT_EQ(a.method, TExactMethod::recursion);
    EXPECT_NEAR(a.mttf, 14516.398661907728, 1e-11 * a.mttf);
    EXPECT_NEAR(a.R_at, 0.9801986484771035, 1e-12);
    const TExactAnalysis b = analyse_exact(zoo_network("Geant2012"), two_terminal(11, 33), 1000.0);
    EXPECT_EQ(b.method, TExactMethod::frontier);
    EXPECT_NEAR(b.R_at, 0.8516317632212159, 1e-12);
}

TEST(FrontierZoo, LivesAreWhereReliabilityCrossesItsLevels) {
    for (const char* name : {"Abilene", "Geant2012", "Cogentco"}) {
        SCOPED_TRACE(name);
        const TExactModel f(zoo_network(name), two_terminal(0, 3));
        const TLives lives = f.lives();
        ASSERT_TRUE(lives.b10 && lives.median && lives.b90);
        EXPECT_LT(*lives.b10, *lives.median);
        EXPECT_LT(*lives.median, *lives.b90);
        const std::vector<double> R = f.reliability({*lives.b10, *lives.median, *lives.b90});
        EXPECT_NEAR(R[0], 0.9, 1e-12);
        EXPECT_NEAR(R[1], 0.5, 1e-12);
        EXPECT_NEAR(R[2], 0.1, 1e-12);
    }
    // DialtelecomCz is not connected: nodes 0 and 1 are never joined.
    const TLives never = exact_lives(zoo_network("DialtelecomCz"), two_terminal(0, 1));
    EXPECT_EQ(never.median, 0.0);
}

// Every network of the folder, the largest included, is solved; each cut
// set parts the terminals and no part of one does.
TEST(FrontierZoo, EveryNetworkOfTheFolderIsSolved) {
    for (const char* name : {"Arpanet196912", "Aarnet", "Airtel", "Interoute", "GtsCe", "Cogentco", "Kdl"}) {
        SCOPED_TRACE(name);
        const TNetwork network = zoo_network(name);
        const TExactModel f(network, two_terminal(0, network.n() - 1));
        EXPECT_LE(f.width(), 12);
        const std::vector<double> R = f.reliability({0, 1000, 1e7});
        EXPECT_EQ(R[0], 1.0);
        EXPECT_GT(R[1], 0.0);
        EXPECT_LT(R[1], 1.0);
        EXPECT_LT(R[2], 1e-30);
    }
}

// The same network with its nodes numbered anew is swept in other orders,
// through other states: the figures stay.
TEST(FrontierZoo, RenumberedNodesGiveTheSameFigures) {
    std::mt19937 engine(5);
    for (const char* name : {"Geant2012", "Interoute"}) {
        SCOPED_TRACE(name);
        const TReliabilityGraph g = zoo(name);
        std::vector<int> relabel(g.n);
        std::iota(relabel.begin(), relabel.end(), 0);
        std::shuffle(relabel.begin(), relabel.end(), engine);
        TReliabilityGraph h = g;
        for (auto& e : h.edges) e = {relabel[e.u], relabel[e.v], e.rate};
        std::reverse(h.edges.begin(), h.edges.end());
        for (const TTerminals& t : {two_terminal(0, 7), k_terminal({1, 4, 9})}) {
            TTerminals moved = t;
            for (int& v : moved.nodes) v = relabel[v];
            const TFrontierReliability a(g, t), b(h, moved);
            const std::vector<double> times = {100, 1000, 10000};
            const std::vector<double> Ra = a.reliability(times), Rb = b.reliability(times);
            for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(Ra[i], Rb[i], 1e-12);
            EXPECT_NEAR(a.mttf(), b.mttf(), 1e-12 * a.mttf());
        }
    }
}

}  // namespace
}  // namespace netrel
