/*
 * Answers design questions about a network by building a separate exact model for each variant or
 * pair. The geometry part measures great-circle distances, from which regional failure groups and
 * the distance rule for candidate ties are made. A study first validates its input, then lists its
 * items in a fixed order, computes their figures on the shared thread pool, and sorts, picks or
 * averages on the calling thread afterwards. Since an item writes only to its own slot of a
 * presized vector, results do not depend on the number of threads. Shards split the fixed list by
 * index, so separate processes must list the same items in the same order.
 */
#include "design_study.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "exact_model.h"
#include "model_error.h"
#include "number_format.h"
#include "thread_pool.h"

namespace netrel {

double great_circle_km(const TPlace& a, const TPlace& b) {
    // The haversine form, which keeps its digits for places close together.
    constexpr double kRadians = std::numbers::pi / 180;
    // Places are given in degrees. Two places on the equator 1° apart give h = sin²(0.5°), so the
    // result is 2 · 6371 · 0.008727, about 111.2 km.
    const double phi1 = a.latitude * kRadians, phi2 = b.latitude * kRadians;
    const double half_dphi = (phi2 - phi1) / 2;
    const double half_dlambda = (b.longitude - a.longitude) * kRadians / 2;
    const double h = std::sin(half_dphi) * std::sin(half_dphi) +
                     std::cos(phi1) * std::cos(phi2) * std::sin(half_dlambda) * std::sin(half_dlambda);
    // Rounding can lift h slightly above 1 for opposite places, where asin would return NaN; the
    // min keeps the argument in its domain.
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

namespace {

struct TVector {
    double x, y, z;
};
// The direction from the Earth's centre to the place, of length 1: x points to latitude 0,
// longitude 0, and z to the north pole. arc_distance_km relies on the unit length when it takes a
// dot product as a sine.
TVector unit_of(const TPlace& place) {
    constexpr double kRadians = std::numbers::pi / 180;
    const double phi = place.latitude * kRadians, lambda = place.longitude * kRadians;
    return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}
TVector cross(const TVector& a, const TVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const TVector& a, const TVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// Measures to the nearer end, and also to the arc's interior when the point's foot falls there.
// For an arc on the equator from longitude 0 to 90, a point at latitude 10, longitude 45 is 10°
// away, about 1112 km; at longitude 120 its foot lies beyond the second end, so the distance to
// that end is returned.
double arc_distance_km(const TPlace& point, const TPlace& a, const TPlace& b) {
    const double to_ends = std::min(great_circle_km(point, a), great_circle_km(point, b));
    const TVector A = unit_of(a), B = unit_of(b), C = unit_of(point);
    TVector normal = cross(A, B);
    const double length = std::sqrt(dot(normal, normal));
    // Without a normal there is no single great circle through the ends, and the division below
    // would be by nearly zero.
    if (length < 1e-15) return to_ends;  // the same place, or opposite ones
    normal = {normal.x / length, normal.y / length, normal.z / length};
    // The point's foot on the arc's great circle lies between the ends when
    // it is on the inner side of both.
    const TVector foot = {C.x - dot(C, normal) * normal.x, C.y - dot(C, normal) * normal.y,
                          C.z - dot(C, normal) * normal.z};
    // Only the signs matter here, so the foot need not be scaled back to unit length.
    if (dot(cross(A, foot), normal) < 0 || dot(cross(foot, B), normal) < 0) return to_ends;
    // The dot product with the unit normal is the sine of the angle between the point and the
    // plane of the great circle; abs makes both sides of the plane equal.
    return std::min(to_ends, kEarthRadiusKm * std::asin(std::min(1.0, std::abs(dot(C, normal)))));
}

void check_regional(const TNetwork& network, double radius_km, double rate) {
    // Written as a negated conjunction so that NaN is refused along with infinities, zero and
    // negative values.
    if (!(std::isfinite(radius_km) && radius_km > 0))
        throw ModelError("Радиус района должен быть положительным конечным числом (задано " + format_general(radius_km) +
                         ")");
    if (!(std::isfinite(rate) && rate > 0))
        throw ModelError("Интенсивность бедствий в районе должна быть положительным конечным числом (задано " +
                         format_general(rate) + ")");
    // One placed node is enough; regional_groups passes over the others.
    const bool placed = std::any_of(network.nodes.begin(), network.nodes.end(),
                                    [](const TNode& node) { return node.place.has_value(); });
    if (!placed) throw ModelError("У вершин сети нет координат: районы не построить");
}

// Groups come in the order of their centre nodes and may overlap: two nodes within the radius of
// each other appear in both groups. The centre is at distance 0 from itself, so no group is empty.
std::vector<TGroup> regional_groups(const TNetwork& network, double radius_km, double rate) {
    check_regional(network, radius_km, rate);
    std::vector<TGroup> groups;
    for (int c = 0; c < network.n(); ++c) {
        const std::optional<TPlace>& centre = network.nodes[c].place;
        if (!centre) continue;
        TGroup group;
        group.name = "район " + (network.nodes[c].name.empty() ? std::to_string(c) : network.nodes[c].name);
        group.rate = rate;
        // Marks the nodes of this group, so that the tie loop can test an end in constant time. It
        // starts afresh for each centre.
        std::vector<char> inside(network.nodes.size(), 0);
        for (int v = 0; v < network.n(); ++v) {
            if (network.nodes[v].place && great_circle_km(*centre, *network.nodes[v].place) <= radius_km) {
                inside[v] = 1;
                group.nodes.push_back(v);
            }
        }
        for (int t = 0; t < static_cast<int>(network.ties.size()); ++t) {
            const TTie& tie = network.ties[t];
            const auto& pa = network.nodes[tie.a].place;
            const auto& pb = network.nodes[tie.b].place;
            // A tie with an end inside is taken even if its other end has no place. The arc test
            // catches ties that pass through the region with both ends outside it, and needs both
            // places.
            if (inside[tie.a] || inside[tie.b] || (pa && pb && arc_distance_km(*centre, *pa, *pb) <= radius_km))
                group.ties.push_back(t);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

void check_shard(const TShard& shard) {
    if (shard.count < 1 || shard.index < 0 || shard.index >= shard.count)
        throw ModelError("Часть расчёта должна быть от 0 до " + std::to_string(std::max(shard.count, 1) - 1) +
                         " из " + std::to_string(shard.count) + " (задано " + std::to_string(shard.index) + ")");
}

namespace {

// The difference of two means, 0 when both are infinite.
double gain(double with, double without) { return with == without ? 0.0 : with - without; }

// A tie is entered at both ends whatever its direction, and parallel ties repeat the neighbour.
// The symmetry lets candidate_ties look only at v > u without losing a pair.
std::vector<std::vector<int>> neighbours_of(const TNetwork& network) {
    std::vector<std::vector<int>> neighbours(network.nodes.size());
    for (const TTie& tie : network.ties) {
        neighbours[tie.a].push_back(tie.b);
        neighbours[tie.b].push_back(tie.a);
    }
    return neighbours;
}

void check_two_way(const TNetwork& network) {
    if (!ties_are_two_way(network))
        throw ModelError("Новые связи работают в обе стороны, а в сети есть односторонние: варианты связей не "
                         "рассматриваются");
}

// An explicit rate wins over the network's tie rate, and whichever is used passes the same check.
// Zero is accepted here, unlike the rate of a regional group.
double rate_of(const TNetwork& network, const TTieStudy& study) {
    const double rate = study.rate ? *study.rate : network.frtie;
    if (!std::isfinite(rate) || rate < 0)
        throw ModelError("Интенсивность отказов новых связей должна быть неотрицательным конечным числом (задано " +
                         format_general(rate) + ")");
    return rate;
}

// Runs item(i) for the items of a study on `threads` threads, the cancel
// flag looked at before each and the progress told after each.
template <typename Item>
void for_each_item(int items, int threads, const TRunControl& control, const Item& item) {
    // Counts finished items across the workers. Each progress call gets a distinct count, but with
    // several threads the calls can arrive out of order, so a callback must tolerate that and
    // being run from a worker.
    std::atomic<int> done{0};
    program_thread_pool().run(threads, items, [&](int i) {
        if (control.cancelled()) throw TRunCancelled();
        item(i);
        const int now = done.fetch_add(1) + 1;
        if (control.progress) control.progress(now, items);
    });
}

// The mean and R(at) of the question from start to end, on one thread.
std::pair<double, double> figures_of(const TNetwork& network, int start, int end, double at,
                                     const TRunControl& control) {
    // The model gets one thread because the studies already run their items in parallel. It
    // receives only the cancel flag, not the progress callback, which counts items of the study.
    const TExactModel model(network, two_terminal(start, end), control.cancel, 1);
    return {model.quick_mttf(), model.reliability({at})[0]};
}

std::string tie_name(std::pair<int, int> ends) {
    return std::to_string(ends.first) + "–" + std::to_string(ends.second);
}

}  // namespace

// Hop candidates are always in the same component, since unreached nodes keep distance -1; the
// distance rule can also propose a tie between two components.
std::vector<std::pair<int, int>> candidate_ties(const TNetwork& network, const TCandidateRule& rule) {
    if (!(std::isfinite(rule.bound) && rule.bound > 0))
        throw ModelError("Граница для связей-кандидатов должна быть положительным числом (задано " +
                         format_general(rule.bound) + ")");
    const int n = network.n();
    const std::vector<std::vector<int>> neighbours = neighbours_of(network);
    const auto tied = [&](int u, int v) {
        return std::find(neighbours[u].begin(), neighbours[u].end(), v) != neighbours[u].end();
    };
    std::vector<std::pair<int, int>> candidates;
    if (rule.kind == TCandidateRule::TKind::km) {
        const bool placed = std::any_of(network.nodes.begin(), network.nodes.end(),
                                        [](const TNode& node) { return node.place.has_value(); });
        if (!placed) throw ModelError("У вершин сети нет координат: связи-кандидаты по расстоянию не найти");
        for (int u = 0; u < n; ++u) {
            if (!network.nodes[u].place) continue;
            for (int v = u + 1; v < n; ++v) {
                if (!network.nodes[v].place || tied(u, v)) continue;
                if (great_circle_km(*network.nodes[u].place, *network.nodes[v].place) <= rule.bound)
                    candidates.emplace_back(u, v);
            }
        }
        return candidates;
    }
    // Breadth-first from every node, as far as the bound of hops.
    const double most = std::min(rule.bound, static_cast<double>(n));
    std::vector<int> distance(static_cast<std::size_t>(n), -1), queue;
    for (int u = 0; u < n; ++u) {
        std::fill(distance.begin(), distance.end(), -1);
        queue.assign(1, u);
        distance[u] = 0;
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const int x = queue[q];
            // Nodes at the bound are not expanded. On a chain 0-1-2-3 with bound 2, the search
            // from 0 stops at 2, and the candidates are {0, 2} and {1, 3}.
            if (distance[x] + 1 > most) continue;
            for (const int y : neighbours[x]) {
                if (distance[y] >= 0) continue;
                distance[y] = distance[x] + 1;
                queue.push_back(y);
            }
        }
        // Distance 1 means already tied, 0 the node itself and -1 out of reach, so only 2 and more
        // remain.
        for (int v = u + 1; v < n; ++v)
            if (distance[v] >= 2) candidates.emplace_back(u, v);
    }
    return candidates;
}

TNetwork with_tie(const TNetwork& network, std::pair<int, int> ends, double rate) {
    TNetwork grown = network;
    // Appended last, so the numbers of the existing ties, which groups refer to, stay valid.
    grown.ties.push_back({ends.first, ends.second, false, rate});
    return grown;
}

TTieRanking rank_added_ties(const TNetwork& network, const TTieStudy& study, int threads, const TRunControl& control) {
    // Must come before the shard is used: holds() takes a remainder by count, which may not be
    // zero.
    check_shard(study.shard);
    check_thread_count(threads);
    check_two_way(network);
    check_exact_question(network, two_terminal(study.start, study.end), study.at, std::nullopt);
    const double rate = rate_of(network, study);

    TTieRanking ranking;
    std::tie(ranking.mttf, ranking.R_at) = figures_of(network, study.start, study.end, study.at, control);
    const std::vector<std::pair<int, int>> candidates = candidate_ties(network, study.rule);
    ranking.candidate_count = static_cast<std::int64_t>(candidates.size());
    // The split goes by position in the full list. With 5 candidates and count 2, shard 1 takes
    // items 1 and 3. The baseline above is computed anew in each shard, so gains from different
    // shards are comparable.
    std::vector<std::pair<int, int>> mine;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (study.shard.holds(static_cast<std::int64_t>(i))) mine.push_back(candidates[i]);

    ranking.added.resize(mine.size());
    for_each_item(static_cast<int>(mine.size()), threads, control, [&](int i) {
        TAddedTie& added = ranking.added[i];
        added.ends = mine[i];
        try {
            std::tie(added.mttf, added.R_at) =
                figures_of(with_tie(network, mine[i], rate), study.start, study.end, study.at, control);
        } catch (const TRunCancelled&) {
            // Rethrown untouched, so that the caller sees a cancelled run and not a refusal tied
            // to one candidate.
            throw;
        } catch (const ModelError& e) {
            throw ModelError("Связь-кандидат " + tie_name(mine[i]) + ": " + e.what());
        }
        added.mttf_gain = gain(added.mttf, ranking.mttf);
        added.R_gain = added.R_at - ranking.R_at;
    });
    // A tie that turns a finite mean into an infinite one has an infinite gain and comes first.
    // Equal gains fall back to the ends, which makes the order reproducible.
    std::sort(ranking.added.begin(), ranking.added.end(), [](const TAddedTie& x, const TAddedTie& y) {
        if (x.mttf_gain != y.mttf_gain) return x.mttf_gain > y.mttf_gain;
        return x.ends < y.ends;
    });
    return ranking;
}

std::vector<TPlanStep> plan_added_ties(const TNetwork& network, const TTieStudy& study, int steps, int threads,
                                       const TRunControl& control) {
    if (steps < 1) throw ModelError("Число добавляемых связей должно быть не меньше 1 (задано " +
                                    std::to_string(steps) + ")");
    check_thread_count(threads);
    check_two_way(network);
    check_exact_question(network, two_terminal(study.start, study.end), study.at, std::nullopt);
    const double rate = rate_of(network, study);
    // Listed once, from the network as given: ties added later do not bring new candidates within
    // the hop bound. The study's shard is not read, as each step must compare the full remaining
    // list.
    std::vector<std::pair<int, int>> candidates = candidate_ties(network, study.rule);
    std::vector<TPlanStep> plan;
    TNetwork current = network;
    // The plan is shorter than asked when the candidates run out. With 10 candidates and 3 steps
    // it evaluates 10, 9 and 8 networks, and progress starts again from 1 at each step.
    for (int step = 0; step < steps && !candidates.empty(); ++step) {
        std::vector<TPlanStep> tried(candidates.size());
        for_each_item(static_cast<int>(candidates.size()), threads, control, [&](int i) {
            tried[i].ends = candidates[i];
            std::tie(tried[i].mttf, tried[i].R_at) =
                figures_of(with_tie(current, candidates[i], rate), study.start, study.end, study.at, control);
        });
        // The largest gain, as the ranking takes it; equal ones by their
        // ends, the order of the list.
        const double base = figures_of(current, study.start, study.end, study.at, control).first;
        std::size_t best = 0;
        // The strict comparison keeps the earliest of equal gains.
        for (std::size_t i = 1; i < tried.size(); ++i)
            if (gain(tried[i].mttf, base) > gain(tried[best].mttf, base)) best = i;
        plan.push_back(tried[best]);
        current = with_tie(current, candidates[best], rate);
        // erase keeps the remaining candidates in order, which the choice among equal gains
        // depends on.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return plan;
}

TPairStudy study_all_pairs(const TNetwork& network, double at, const TShard& shard, int threads,
                           const TRunControl& control) {
    check_shard(shard);
    check_thread_count(threads);
    check_network(network);
    check_time(at);
    const int n = network.n();
    TPairStudy study;
    // Widened before multiplying: 100000 nodes give 4999950000 pairs, beyond a 32-bit int. The
    // running index is 64-bit for the same reason.
    study.pair_count = static_cast<std::int64_t>(n) * (n - 1) / 2;
    std::int64_t index = 0;
    for (int u = 0; u < n; ++u)
        for (int v = u + 1; v < n; ++v, ++index)
            if (shard.holds(index)) study.pairs.push_back({{u, v}, 0, 0});
    // The pairs are already in their slots with their ends set, so the workers only fill in
    // figures and the order by (u, v) is kept.
    for_each_item(static_cast<int>(study.pairs.size()), threads, control, [&](int i) {
        TPairFigures& pair = study.pairs[i];
        try {
            const auto [mttf, R] = figures_of(network, pair.ends.first, pair.ends.second, at, control);
            pair.mttf = mttf;
            pair.R_at = R;
        } catch (const TRunCancelled&) {
            throw;
        } catch (const ModelError& e) {
            throw ModelError("Пара вершин " + tie_name(pair.ends) + ": " + e.what());
        }
    });
    // Summed in pair order after the parallel part, so rounding is the same for any thread count.
    // To combine the means of several shards, weight each by its number of pairs.
    double sum = 0;
    for (const TPairFigures& pair : study.pairs) sum += pair.R_at;
    study.attr = study.pairs.empty() ? 0.0 : sum / static_cast<double>(study.pairs.size());
    return study;
}

// Each pair counts towards both of its ends. With R = 0.9 for {0, 1}, 0.7 for {0, 2} and 0.8 for
// {1, 2}, the means are 0.8, 0.85 and 0.75.
std::vector<double> node_mean_reliability(const TPairStudy& study, int nodes) {
    std::vector<double> sum(static_cast<std::size_t>(std::max(nodes, 0)), 0.0);
    std::vector<std::int64_t> count(sum.size(), 0);
    for (const TPairFigures& pair : study.pairs) {
        for (const int v : {pair.ends.first, pair.ends.second}) {
            if (v < 0 || v >= nodes) continue;
            sum[v] += pair.R_at;
            ++count[v];
        }
    }
    // NaN sets a node without pairs apart from one whose mean is really 0.
    std::vector<double> mean(sum.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t v = 0; v < sum.size(); ++v)
        if (count[v] > 0) mean[v] = sum[v] / static_cast<double>(count[v]);
    return mean;
}

}  // namespace netrel
