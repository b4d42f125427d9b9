// Exact figures with common causes (groups) and Weibull lives, against
// brute force over every state of the elements and the groups, closed forms,
// and conditioning by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "error_message.h"
#include "exact_model.h"
#include "model_error.h"

namespace netrel::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A bridge: 0 and 3 the ends, 1 and 2 the middle, ties 0-1 0-2 1-2 1-3 2-3
// listed out of order.
TNetwork bridge() {
    TNetwork network;
    network.nodes.resize(4);
    for (int v = 0; v < 4; ++v) network.nodes[v].rate = 1e-4 * (1 + v);
    for (auto [a, b] : {std::pair{2, 3}, {0, 1}, {1, 2}, {0, 2}, {1, 3}}) network.ties.push_back({a, b, false, {}});
    for (std::size_t t = 0; t < network.ties.size(); ++t) network.ties[t].rate = 2e-4 * (1 + t % 3);
    return network;
}

// Whether the terminals all work and are joined, the elements up or down
// by `node_up` and `tie_up`.
bool joined(const TNetwork& network, const std::vector<int>& terminals, const std::vector<char>& node_up,
            const std::vector<char>& tie_up) {
    std::vector<int> parent(network.nodes.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&](int v) {
        while (parent[v] != v) v = parent[v];
        return v;
    };
    for (const int v : terminals)
        if (!node_up[v]) return false;
    for (std::size_t t = 0; t < network.ties.size(); ++t) {
        const TTie& tie = network.ties[t];
        if (tie_up[t] && node_up[tie.a] && node_up[tie.b]) parent[find(tie.a)] = find(tie.b);
    }
    for (const int v : terminals)
        if (find(v) != find(terminals.front())) return false;
    return true;
}

// R(t) by the sum over every state of every element and every group.
double brute_force(const TNetwork& network, const std::vector<int>& terminals, double t) {
    const int n = network.n();
    const int m = static_cast<int>(network.ties.size());
    const int G = static_cast<int>(network.groups.size());
    const auto survival = [&](double rate, double shape) {
        if (rate == 0) return 1.0;
        return std::exp(-std::pow(rate * std::tgamma(1 + 1 / shape) * t, shape));
    };
    double R = 0;
    for (unsigned long state = 0; state < (1ul << (n + m + G)); ++state) {
        double probability = 1;
        std::vector<char> node_up(static_cast<std::size_t>(n)), tie_up(static_cast<std::size_t>(m));
        for (int v = 0; v < n; ++v) {
            node_up[v] = state >> v & 1;
            const double p = survival(network.nodes[v].rate, network.shape_of(network.nodes[v]));
            probability *= node_up[v] ? p : 1 - p;
        }
        for (int k = 0; k < m; ++k) {
            tie_up[k] = state >> (n + k) & 1;
            const double p = survival(network.tie_rate(network.ties[k]), network.shape_of(network.ties[k]));
            probability *= tie_up[k] ? p : 1 - p;
        }
        for (int g = 0; g < G; ++g) {
            const bool struck = state >> (n + m + g) & 1;
            const double spared = std::exp(-network.groups[g].rate * t);
            probability *= struck ? 1 - spared : spared;
            if (!struck) continue;
            for (const int v : network.groups[g].nodes) node_up[v] = 0;
            for (const int k : network.groups[g].ties) tie_up[k] = 0;
        }
        if (probability > 0 && joined(network, terminals, node_up, tie_up)) R += probability;
    }
    return R;
}

// Groups of every kind on the bridge, asked of two, three and all nodes, and
// Weibull lives below and above 1: R at several times is the sum over every
// state.
TEST(ExactConditioned, ReliabilityIsTheSumOverEveryStateOfElementsAndGroups) {
    std::vector<TNetwork> networks;
    TNetwork duct = bridge();  // ties 0-1 and 1-3 in one duct
    duct.groups.push_back({"duct", 3e-4, {}, {1, 4}});
    networks.push_back(duct);
    TNetwork region = duct;  // a region around node 1, nested in a larger one, and the same twice
    region.groups.push_back({"region 1", 1e-4, {1}, {1, 2, 4}});
    region.groups.push_back({"region 0-1", 5e-5, {0, 1}, {1, 2, 3, 4}});
    region.groups.push_back({"region 1 again", 2e-4, {1}, {1, 2, 4}});
    networks.push_back(region);
    TNetwork terminal = bridge();  // a group that strikes a terminal
    terminal.groups.push_back({"power", 1e-4, {3}, {}});
    networks.push_back(terminal);
    TNetwork worn = region;
    worn.life_shape = 2.5;
    worn.nodes[1].shape = 0.7;
    worn.ties[2].shape = 1;
    networks.push_back(worn);
    for (std::size_t i = 0; i < networks.size(); ++i) {
        for (const TTerminals& question : {two_terminal(0, 3), k_terminal({0, 2, 3}), all_terminal()}) {
            const TExactModel model(networks[i], question);
            for (const double t : {0.0, 300.0, 2000.0, 9000.0}) {
                SCOPED_TRACE(::testing::Message() << "network " << i << ", " << model.terminals().nodes.size()
                                                  << " terminals, t " << t);
                EXPECT_NEAR(model.reliability({t})[0], brute_force(networks[i], model.terminals().nodes, t), 1e-13);
            }
        }
    }
}

// One group by hand: R = P(spared) R(members up) + P(struck) R(members down);
// its importance is the difference, and the mean if it never struck the
// network's mean without it.
TEST(ExactConditioned, OneGroupByHand) {
    TNetwork with = bridge();
    with.groups.push_back({"duct", 3e-4, {}, {1, 4}});
    TNetwork without = bridge();
    TNetwork cut = bridge();
    cut.ties[1].rate = cut.ties[4].rate = 1e300;  // down from the start, near enough
    const double t = 1500;
    const double spared = std::exp(-3e-4 * t);
    const TExactAnalysis analysis = analyse_exact(with, two_terminal(0, 3), t);
    const double R_up = exact_reliability(without, 0, 3, {t})[0];
    TNetwork removed = bridge();
    removed.ties.erase(removed.ties.begin() + 4);
    removed.ties.erase(removed.ties.begin() + 1);
    const double R_down = exact_reliability(removed, 0, 3, {t})[0];
    EXPECT_NEAR(analysis.R_at, spared * R_up + (1 - spared) * R_down, 1e-15);
    EXPECT_NEAR(analysis.Q_at, 1 - analysis.R_at, 1e-15);
    ASSERT_EQ(analysis.groups.size(), 1u);
    EXPECT_EQ(analysis.groups[0].name, "duct");
    EXPECT_NEAR(analysis.groups[0].birnbaum, R_up - R_down, 1e-15);
    const double mean_without = exact_mttf(without, 0, 3);
    EXPECT_NEAR(analysis.groups[0].mttf_if_never, mean_without, 1e-9 * mean_without);
    EXPECT_LT(analysis.mttf, mean_without);
    // An element's mean if it never failed on its own: the group still strikes it.
    for (const TElementImportance& e : analysis.elements) {
        TNetwork perfect = with;
        if (e.element.kind == kNodeElement) perfect.nodes[e.element.j].rate = 0;
        else perfect.ties[e.element.tie].rate = 0;
        const double mean = exact_mttf(perfect, 0, 3);
        EXPECT_NEAR(e.mttf_if_perfect, mean, 1e-9 * mean) << element_name(e.element);
    }
    EXPECT_TRUE(analysis.critical_groups.empty());  // ties 0-2 and 2-3 still join the ends
    with.groups.push_back({"both", 1e-5, {}, {0, 1, 3, 4}});
    with.groups.push_back({"end", 2e-5, {3}, {}});
    const TExactAnalysis critical = analyse_exact(with, two_terminal(0, 3), t);
    EXPECT_EQ(critical.critical_groups, (std::vector<int>{2, 1}));
}

// Weibull lives on series and parallel systems: R is the product formula,
// and a series of one shape has the mean S Γ(1 + 1/B).
TEST(ExactConditioned, WeibullLivesOfSeriesAndParallelSystems) {
    TNetwork chain;
    chain.nodes.resize(3);
    chain.ties = {{0, 1, false, 1e-4}, {1, 2, false, 2e-4}};
    for (int v = 0; v < 3; ++v) chain.nodes[v].rate = 5e-5 * (v + 1);
    for (const double shape : {0.6, 1.7, 3.0}) {
        SCOPED_TRACE(shape);
        chain.life_shape = shape;
        const TExactModel model(chain, two_terminal(0, 2));
        double sum = 0;
        for (const TNode& node : chain.nodes) sum += std::pow(node.rate * std::tgamma(1 + 1 / shape), shape);
        for (const TTie& tie : chain.ties) sum += std::pow(*tie.rate * std::tgamma(1 + 1 / shape), shape);
        for (const double t : {10.0, 1000.0, 4000.0})
            EXPECT_NEAR(model.reliability({t})[0], std::exp(-sum * std::pow(t, shape)), 1e-14);
        const double scale = std::pow(sum, -1 / shape);
        const double mean = scale * std::tgamma(1 + 1 / shape);
        EXPECT_NEAR(model.mttf(), mean, 1e-9 * mean);
        const TLives lives = model.lives();
        ASSERT_TRUE(lives.median);
        EXPECT_NEAR(*lives.median, scale * std::pow(std::log(2.0), 1 / shape), 1e-7 * *lives.median);
    }
    // Two perfect ends joined by two nodes in parallel, each of its own shape.
    TNetwork parallel;
    parallel.nodes.resize(4);
    parallel.nodes[1].rate = 1e-4;
    parallel.nodes[1].shape = 2;
    parallel.nodes[2].rate = 3e-4;
    parallel.nodes[2].shape = 0.5;
    parallel.frtie = 0;
    parallel.ties = {{0, 1, false, {}}, {1, 3, false, {}}, {0, 2, false, {}}, {2, 3, false, {}}};
    const TExactModel model(parallel, two_terminal(0, 3));
    for (const double t : {100.0, 5000.0}) {
        const double a = std::exp(-std::pow(1e-4 * std::tgamma(1.5) * t, 2));
        const double b = std::exp(-std::pow(3e-4 * std::tgamma(3.0) * t, 0.5));
        EXPECT_NEAR(model.reliability({t})[0], 1 - (1 - a) * (1 - b), 1e-15);
    }
    EXPECT_EQ(upper_gamma_q(1, 2.5), std::exp(-2.5));
    EXPECT_NEAR(upper_gamma_q(0.5, 2), std::erfc(std::sqrt(2.0)), 1e-15);
    EXPECT_NEAR(upper_gamma_q(3, 1), std::exp(-1.0) * 2.5, 1e-15);
}

// Steady availability needs only the means of the lives: with Weibull lives
// of the exponential ones' means it is the exponential figure, and so are the
// failure frequency and the mean up and down times; the availability at a
// time is not given, since it depends on the whole law of the lives. A
// single element of shape 2 checks the steady figure against its own
// mean life / (mean life + mean repair time).
TEST(ExactConditioned, SteadyAvailabilityOfWeibullLivesIsThatOfTheirMeans) {
    const TNetwork exponential = bridge();
    const TExactAnalysis plain = analyse_exact(exponential, two_terminal(0, 3), 2000.0, 0.01);
    ASSERT_TRUE(plain.availability && plain.availability->at);
    for (const double shape : {0.5, 2.0, 3.5}) {
        TNetwork worn = exponential;
        worn.life_shape = shape;
        worn.ties[2].shape = 1.5;
        const TExactAnalysis analysis = analyse_exact(worn, two_terminal(0, 3), 2000.0, 0.01);
        ASSERT_TRUE(analysis.availability) << shape;
        const TExactAvailability& a = *analysis.availability;
        EXPECT_NEAR(a.steady, plain.availability->steady, 1e-15) << shape;
        EXPECT_NEAR(a.frequency, plain.availability->frequency, 1e-15 * plain.availability->frequency) << shape;
        EXPECT_NEAR(*a.mean_up, *plain.availability->mean_up, 1e-12 * *plain.availability->mean_up) << shape;
        EXPECT_NEAR(*a.mean_down, *plain.availability->mean_down, 1e-12 * *plain.availability->mean_down) << shape;
        EXPECT_FALSE(a.at.has_value()) << shape;
        // R(t) is the Weibull one all the same.
        EXPECT_NE(analysis.R_at, plain.R_at) << shape;
    }
    TNetwork one;
    one.nodes.resize(2);
    one.nodes[0].rate = 0;
    one.nodes[1].rate = 0;
    one.ties.push_back({0, 1, false, {}});
    one.ties[0].rate = 1e-3;
    one.ties[0].shape = 2;
    const double mean_life = 1 / 1e-3;
    const double mean_repair = 1 / 0.05;
    const TExactAvailability a = *analyse_exact(one, two_terminal(0, 1), {}, 0.05).availability;
    EXPECT_NEAR(a.steady, mean_life / (mean_life + mean_repair), 1e-15);
    EXPECT_NEAR(a.frequency, 1 / (mean_life + mean_repair), 1e-18);
}

// What the conditioning cannot take is refused with the reason, and
// availability with repair is not given where groups are.
TEST(ExactConditioned, RefusesWhatItCannotTake) {
    TNetwork many = bridge();
    for (int g = 0; g <= kMaxConditionedGroups; ++g) many.groups.push_back({"g" + std::to_string(g), 1e-5, {1}, {}});
    EXPECT_EQ(error_message([&] { TExactModel model(many, two_terminal(0, 3)); }),
              "Точный расчёт перебирает сочетания групп, задевающих элементы вопроса, и берёт не больше 16 таких "
              "групп: здесь их больше; ответ дают опыты");
    TNetwork struck = bridge();
    struck.groups.push_back({"flood", 1e-5, {1}, {}});
    const std::string refused =
        "Готовность с восстановлением считается только для элементов, которые отказывают каждый сам по себе: в сети "
        "есть группы общих отказов";
    EXPECT_EQ(error_message([&] { analyse_exact(struck, two_terminal(0, 3), {}, 0.01); }), refused);
    EXPECT_EQ(error_message([&] { check_exact_question(struck, two_terminal(0, 3), {}, 0.01); }), refused);
    TNetwork bad = bridge();
    bad.groups.push_back({"empty", 1e-4, {}, {}});
    EXPECT_THROW(check_network(bad), ModelError);
    bad.groups.back() = {"slow", 0, {1}, {}};
    EXPECT_THROW(check_network(bad), ModelError);
    bad.groups.back() = {"far", 1e-4, {9}, {}};
    EXPECT_THROW(check_network(bad), ModelError);
    bad.groups.clear();
    bad.nodes[2].shape = -1;
    EXPECT_THROW(check_network(bad), ModelError);
}

}  // namespace
}  // namespace netrel::testing
