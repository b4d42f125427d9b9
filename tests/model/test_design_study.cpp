// Design questions: candidate ties ranked, a greedy plan, every pair, and
// shards of them, each against single exact analyses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "design_study.h"
#include "error_message.h"
#include "exact_model.h"
#include "model_error.h"

namespace netrel::testing {
namespace {

// Two rings of five joined by one tie, with a tail: nodes 0..11, every rate
// its own, ties listed in an order other than sorted.
TNetwork two_rings() {
    TNetwork network;
    network.nodes.resize(12);
    for (int v = 0; v < 12; ++v) network.nodes[v].rate = 2e-5 * (1 + v % 3);
    const std::pair<int, int> ties[] = {{4, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {9, 5}, {6, 5}, {7, 6},
                                        {8, 7}, {9, 8}, {7, 2}, {11, 10}, {10, 9}};
    for (std::size_t i = 0; i < std::size(ties); ++i)
        network.ties.push_back({ties[i].first, ties[i].second, false, 1e-4 * (1 + i % 4)});
    return network;
}

TTieStudy study_of(int start, int end, double at) {
    TTieStudy study;
    study.start = start;
    study.end = end;
    study.at = at;
    return study;
}

// Hops: the pairs two ties apart and not tied; by distance: a small placed
// network whose great circles are known.
TEST(CandidateTies, ByHopsAndByDistance) {
    TNetwork path;
    path.nodes.resize(5);
    for (int v = 0; v + 1 < 5; ++v) path.ties.push_back({v + 1, v, false, {}});
    EXPECT_EQ(candidate_ties(path, {TCandidateRule::TKind::hops, 2}),
              (std::vector<std::pair<int, int>>{{0, 2}, {1, 3}, {2, 4}}));
    EXPECT_EQ(candidate_ties(path, {TCandidateRule::TKind::hops, 3}).size(), 3u + 2u);

    // One degree of longitude on the equator is 6371 * pi / 180 = 111.195 km.
    TNetwork placed;
    placed.nodes.resize(4);
    placed.nodes[0].place = TPlace{0, 0};
    placed.nodes[1].place = TPlace{0, 1};
    placed.nodes[2].place = TPlace{0, 2.5};
    placed.ties.push_back({0, 1, false, {}});
    EXPECT_NEAR(great_circle_km(*placed.nodes[0].place, *placed.nodes[1].place), 111.19492664, 1e-6);
    EXPECT_NEAR(great_circle_km(TPlace{89, 0}, TPlace{89, 180}), 2 * 111.19492664, 1e-6);
    EXPECT_EQ(candidate_ties(placed, {TCandidateRule::TKind::km, 200}), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(candidate_ties(placed, {TCandidateRule::TKind::km, 300}),
              (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
    EXPECT_EQ(error_message([&] { candidate_ties(path, {TCandidateRule::TKind::km, 100}); }),
              "У вершин сети нет координат: связи-кандидаты по расстоянию не найти");
}

// Every candidate's figures are those of the network with that tie added,
// its gains over the network as it is; the list runs by gain.
TEST(RankAddedTies, EachCandidateIsASingleAnalysisOfTheNetworkWithIt) {
    const TNetwork network = two_rings();
    TTieStudy study = study_of(0, 11, 3000);
    study.rate = 5e-4;
    const TTieRanking ranking = rank_added_ties(network, study, 4);
    const TExactAnalysis base = analyse_exact(network, two_terminal(0, 11), 3000.0);
    EXPECT_NEAR(ranking.mttf, base.mttf, 1e-12 * base.mttf);
    EXPECT_EQ(ranking.R_at, base.R_at);
    const std::vector<std::pair<int, int>> candidates = candidate_ties(network, study.rule);
    ASSERT_EQ(ranking.added.size(), candidates.size());
    EXPECT_EQ(ranking.candidate_count, static_cast<std::int64_t>(candidates.size()));
    for (const TAddedTie& tie : ranking.added) {
        SCOPED_TRACE(::testing::Message() << tie.ends.first << "-" << tie.ends.second);
        const TExactAnalysis single = analyse_exact(with_tie(network, tie.ends, 5e-4), two_terminal(0, 11), 3000.0);
        EXPECT_NEAR(tie.mttf, single.mttf, 1e-12 * single.mttf);
        EXPECT_NEAR(tie.R_at, single.R_at, 1e-12);
        EXPECT_EQ(tie.mttf_gain, tie.mttf - ranking.mttf);
        EXPECT_EQ(tie.R_gain, tie.R_at - ranking.R_at);
    }
    for (std::size_t i = 1; i < ranking.added.size(); ++i)
        EXPECT_TRUE(ranking.added[i - 1].mttf_gain > ranking.added[i].mttf_gain ||
                    (ranking.added[i - 1].mttf_gain == ranking.added[i].mttf_gain &&
                     ranking.added[i - 1].ends < ranking.added[i].ends));
    // A tie across the single tie 7-2 between the rings helps most.
    EXPECT_GT(ranking.added.front().mttf_gain, 0);
}

// Shards of a study hold together the whole study's figures, bit for bit,
// whatever the threads.
TEST(RankAddedTies, ShardsHoldTheWholeStudy) {
    const TNetwork network = two_rings();
    const TTieStudy whole = study_of(1, 8, 2000);
    const TTieRanking all = rank_added_ties(network, whole, 1);
    std::map<std::pair<int, int>, TAddedTie> merged;
    for (int i = 0; i < 3; ++i) {
        TTieStudy part = whole;
        part.shard = {i, 3};
        for (const TAddedTie& tie : rank_added_ties(network, part, 1 + i).added) merged[tie.ends] = tie;
    }
    ASSERT_EQ(merged.size(), all.added.size());
    for (const TAddedTie& tie : all.added) {
        const TAddedTie& other = merged.at(tie.ends);
        EXPECT_EQ(other.mttf, tie.mttf);
        EXPECT_EQ(other.R_at, tie.R_at);
    }

    const TPairStudy pairs = study_all_pairs(network, 2000, {}, 3);
    std::map<std::pair<int, int>, TPairFigures> pair_parts;
    for (int i = 0; i < 4; ++i)
        for (const TPairFigures& pair : study_all_pairs(network, 2000, {i, 4}, 2).pairs) pair_parts[pair.ends] = pair;
    ASSERT_EQ(pair_parts.size(), pairs.pairs.size());
    for (const TPairFigures& pair : pairs.pairs) EXPECT_EQ(pair_parts.at(pair.ends).R_at, pair.R_at);
}

// The greedy plan: each step is the best single addition to the network
// with the steps before.
TEST(PlanAddedTies, EachStepIsTheBestSingleAddition) {
    const TNetwork network = two_rings();
    const TTieStudy study = study_of(0, 11, 3000);
    const std::vector<TPlanStep> plan = plan_added_ties(network, study, 3, 2);
    ASSERT_EQ(plan.size(), 3u);
    TNetwork current = network;
    for (const TPlanStep& step : plan) {
        const TTieRanking ranking = rank_added_ties(current, study, 1);
        ASSERT_FALSE(ranking.added.empty());
        EXPECT_EQ(step.ends, ranking.added.front().ends);
        EXPECT_EQ(step.mttf, ranking.added.front().mttf);
        current = with_tie(current, step.ends, current.frtie);
    }
}

// Every pair's R and mean against single analyses, 0 for a pair apart, and
// ATTR their mean.
TEST(AllPairs, EveryPairIsASingleAnalysis) {
    TNetwork network = two_rings();
    network.nodes.resize(13);  // an isolated node: twelve pairs never joined
    const TPairStudy study = study_all_pairs(network, 1500, {}, 5);
    EXPECT_EQ(study.pair_count, 13 * 12 / 2);
    ASSERT_EQ(study.pairs.size(), 78u);
    double sum = 0;
    for (const TPairFigures& pair : study.pairs) {
        const auto [u, v] = pair.ends;
        ASSERT_LT(u, v);
        if (v == 12) {
            EXPECT_EQ(pair.R_at, 0.0);
            EXPECT_EQ(pair.mttf, 0.0);
        } else {
            const TExactAnalysis single = analyse_exact(network, two_terminal(u, v), 1500.0);
            EXPECT_NEAR(pair.R_at, single.R_at, 1e-12) << u << "-" << v;
            EXPECT_NEAR(pair.mttf, single.mttf, 1e-12 * single.mttf) << u << "-" << v;
        }
        sum += pair.R_at;
    }
    EXPECT_NEAR(study.attr, sum / 78, 1e-15);
}

// Regional groups of a placed network on the equator, where a degree is
// 111.195 km: nodes at longitudes 0, 1, 2 and 10, and one unplaced; ties
// 0-1, 1-2 and 0-3 (whose arc passes every centre), and 2-4 to the unplaced.
TEST(RegionalGroups, MembersByDistancesWorkedOutByHand) {
    TNetwork network;
    network.nodes.resize(5);
    for (const auto& [v, longitude] : {std::pair{0, 0.0}, {1, 1.0}, {2, 2.0}, {3, 10.0}})
        network.nodes[v].place = TPlace{0, longitude};
    network.nodes[1].name = "Accra";
    network.ties = {{0, 1, false, {}}, {1, 2, false, {}}, {3, 0, false, {}}, {2, 4, false, {}}};
    const std::vector<TGroup> groups = regional_groups(network, 120, 1e-6);
    ASSERT_EQ(groups.size(), 4u);  // none around the unplaced node
    EXPECT_EQ(groups[0].name, "район 0");
    EXPECT_EQ(groups[1].name, "район Accra");
    EXPECT_EQ(groups[0].nodes, (std::vector<int>{0, 1}));
    EXPECT_EQ(groups[0].ties, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(groups[1].nodes, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(groups[1].ties, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(groups[2].nodes, (std::vector<int>{1, 2}));
    EXPECT_EQ(groups[2].ties, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(groups[3].nodes, (std::vector<int>{3}));
    EXPECT_EQ(groups[3].ties, (std::vector<int>{2}));
    for (const TGroup& group : groups) EXPECT_EQ(group.rate, 1e-6);
    // An arc passes a centre off its ends: the equator's arc from 0 to 10
    // degrees passes 30 km south of a point at latitude 0.27.
    EXPECT_NEAR(arc_distance_km(TPlace{0.27, 5}, TPlace{0, 0}, TPlace{0, 10}), 0.27 * 111.19492664, 1e-6);
    EXPECT_NEAR(arc_distance_km(TPlace{0, 12}, TPlace{0, 0}, TPlace{0, 10}), 2 * 111.19492664, 1e-6);
    EXPECT_THROW(regional_groups(network, 0, 1e-6), ModelError);
    EXPECT_THROW(regional_groups(TNetwork(default_network()), 100, 1e-6), ModelError);
}

TEST(DesignStudy, RefusesWhatItCannotAnswer) {
    TNetwork one_way = two_rings();
    one_way.ties[3].one_way = true;
    EXPECT_EQ(error_message([&] { rank_added_ties(one_way, study_of(0, 11, 100), 1); }),
              "Новые связи работают в обе стороны, а в сети есть односторонние: варианты связей не рассматриваются");
    TTieStudy bad_shard = study_of(0, 11, 100);
    bad_shard.shard = {3, 3};
    EXPECT_EQ(error_message([&] { rank_added_ties(two_rings(), bad_shard, 1); }),
              "Часть расчёта должна быть от 0 до 2 из 3 (задано 3)");
    TTieStudy bad_rate = study_of(0, 11, 100);
    bad_rate.rate = -1;
    EXPECT_EQ(error_message([&] { rank_added_ties(two_rings(), bad_rate, 1); }),
              "Интенсивность отказов новых связей должна быть неотрицательным конечным числом (задано -1)");
    EXPECT_EQ(error_message([&] { plan_added_ties(two_rings(), study_of(0, 11, 100), 0, 1); }),
              "Число добавляемых связей должно быть не меньше 1 (задано 0)");
}

}  // namespace
}  // namespace netrel::testing
