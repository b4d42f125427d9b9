#include "exact_model.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include "exact_recursion.h"
#include "frontier_reliability.h"
#include "model_error.h"
#include "number_format.h"
#include "trials.h"

namespace netrel {

namespace {

std::atomic<std::int64_t> method_builds{0};

// The sweep's work: its levels times the partitions of its frontier (Bell
// numbers), for the width of an order.
double frontier_work(const TReliabilityGraph& graph, int width) {
    static constexpr double kBell[] = {1, 1, 2, 5, 15, 52, 203, 877, 4140, 21147, 115975};
    return 4.0 * graph.n_elements() * kBell[std::min(width, 10)];
}

void check_question(const TNetwork& network, const TTerminals& terminals) {
    // The same refusals, with the same messages, as a run's for its nodes and rates.
    if (terminals.kind == TTerminals::TKind::two) {
        if (terminals.nodes.size() != 2) throw ModelError("Для связности двух вершин нужны ровно две вершины");
        check_ends(terminals.nodes[0], terminals.nodes[1], network.n());
        check_network(network);
        return;
    }
    check_network(network);
    if (terminals.kind == TTerminals::TKind::k) {
        if (terminals.nodes.empty()) throw ModelError("Не задано ни одной вершины, которые должны быть связаны");
        for (const int v : terminals.nodes)
            if (v < 0 || v >= network.n())
                throw ModelError("Вершина " + std::to_string(v) + " вне 0.." + std::to_string(network.n() - 1));
        std::vector<int> nodes = terminals.nodes;
        std::sort(nodes.begin(), nodes.end());
        if (const auto twice = std::adjacent_find(nodes.begin(), nodes.end()); twice != nodes.end())
            throw ModelError("Вершина " + std::to_string(*twice) + " названа среди связываемых вершин дважды");
    }
}

void check_repair_rate(double mu) {
    if (!std::isfinite(mu) || mu <= 0)
        throw ModelError("Интенсивность восстановления элементов должна быть положительным конечным числом (задано " +
                         format_general(mu) + ")");
}

// The repair rate of every element by number: its own where it has one,
// else the run's. Empty when neither is anywhere; an element with neither
// while others have one is refused rather than taken as never repaired,
// which would leave the steady state nothing to stand on.
std::optional<std::vector<double>> repair_rates_of(const TNetwork& network, std::optional<double> fallback) {
    if (!fallback && !network.has_repair_rates()) return std::nullopt;
    std::vector<double> repair;
    repair.reserve(network.nodes.size() + network.ties.size());
    const auto add = [&](const std::optional<double>& own, const std::string& owner) {
        if (!own && !fallback)
            throw ModelError("У " + owner + " нет интенсивности восстановления: задайте её у каждой вершины и связи "
                             "или одну для всех элементов");
        const double mu = own ? *own : *fallback;
        if (!std::isfinite(mu) || mu <= 0)
            throw ModelError("Интенсивность восстановления " + owner +
                             " должна быть положительным конечным числом (задано " + format_general(mu) + ")");
        repair.push_back(mu);
    };
    for (int v = 0; v < network.n(); ++v) add(network.nodes[v].repair_rate, "вершины " + std::to_string(v));
    for (const TTie& tie : network.ties)
        add(tie.repair_rate, "связи " + std::to_string(tie.a) + (tie.one_way ? "→" : "–") + std::to_string(tie.b));
    return repair;
}

TFailElement element_of(const TNetwork& network, int id) {
    if (id < network.n()) return {kNodeElement, id, 0, network.nodes[id].rate, -1};
    const int t = id - network.n();
    const TTie& tie = network.ties[t];
    return {kTieElement, std::max(tie.a, tie.b), std::min(tie.a, tie.b), network.tie_rate(tie), t};
}

// Nodes by number, then ties by their larger and then smaller node.
void sort_report_order(TElementList& elements) {
    std::stable_sort(elements.begin(), elements.end(), [](const TFailElement& x, const TFailElement& y) {
        if (x.kind != y.kind) return x.kind == kNodeElement;
        return x.j != y.j ? x.j < y.j : x.k < y.k;
    });
}

// Availability stands on every element failing and being repaired on its
// own: a group's strike downs several at once, and their repairs are no
// longer independent.
void check_repair_takes(const TNetwork& network, bool repair) {
    if (repair && !network.groups.empty())
        throw ModelError("Готовность с восстановлением считается только для элементов, которые отказывают каждый сам "
                         "по себе: в сети есть группы общих отказов");
}

[[noreturn]] void elements_disagree() {
    throw std::logic_error("the exact method's elements are not the question's elements");
}

}  // namespace

void check_exact_question(const TNetwork& network, const TTerminals& terminals, std::optional<double> at,
                          std::optional<double> element_repair_rate) {
    check_question(network, terminals);
    if (at) check_time(*at);
    if (element_repair_rate) check_repair_rate(*element_repair_rate);
    check_repair_takes(network, repair_rates_of(network, element_repair_rate).has_value());
}

TExactModel::TExactModel(const TNetwork& network, const TTerminals& terminals, const std::atomic<bool>* cancel,
                         int threads)
    : network_(network), terminals_(terminals), threads_(threads) {
    check_question(network, terminals);
    check_thread_count(threads);
    if (terminals.kind == TTerminals::TKind::all) {
        terminals_.nodes.resize(static_cast<std::size_t>(network.n()));
        std::iota(terminals_.nodes.begin(), terminals_.nodes.end(), 0);
    }

    if (terminals.kind == TTerminals::TKind::two) {
        const int start = terminals.nodes[0];
        const int end = terminals.nodes[1];
        elements_ = elements_between(network, start, end);
        const int path_nodes = static_cast<int>(std::count_if(
            elements_.begin(), elements_.end(), [](const TFailElement& e) { return e.kind == kNodeElement; }));
        bool recursion = path_nodes <= kMaxRecursionNodes;
        if (ties_are_two_way(network) && recursion && !elements_.empty()) {
            // Both methods take it: weigh the recursion against the sweep.
            const TReducedGraph reduced = reduce_to_terminal_blocks(reliability_graph_of(network), terminals);
            width_ = frontier_order(reduced.graph, reduced.terminals).width;
            const double work = recursion_work(path_nodes);
            recursion = work <= kRecursionAlwaysFast || work <= frontier_work(reduced.graph, width_);
        }
        // A one-way tie leaves only the recursion, which refuses a question
        // beyond its reach with its own message.
        if (!ties_are_two_way(network)) recursion = true;
        ++method_builds;
        if (!recursion) {
            try {
                auto built = std::make_unique<TFrontierReliability>(reliability_graph_of(network), terminals, cancel);
                if (width_ == 0) width_ = built->width();
                method_ = std::move(built);
            } catch (const TRunCancelled&) {
                throw;
            } catch (const ModelError&) {
                // A frontier too wide for its memory: the recursion answers
                // what it can hold, and refuses the rest with the frontier's
                // own reason.
                if (path_nodes > kMaxRecursionNodes) throw;
                recursion = true;
            }
        }
        if (recursion) {
            auto built = std::make_unique<TRecursionReliability>(network, start, end, elements_, cancel);
            paths_ = built->paths();
            method_ = std::move(built);
        }
        // The method's elements are the question's, one for one.
        std::vector<int> ids;
        for (const TFailElement& e : elements_) ids.push_back(element_id(e, network.n()));
        std::vector<int> method_ids = method_->elements();
        std::sort(ids.begin(), ids.end());
        std::sort(method_ids.begin(), method_ids.end());
        if (ids != method_ids) elements_disagree();
        method_->set_threads(threads);
        if (!network.independent_and_exponential())
            conditioned_ = std::make_unique<TConditionedReliability>(*method_, network_, terminals_.nodes, cancel);
        return;
    }

    ++method_builds;
    auto built = std::make_unique<TFrontierReliability>(reliability_graph_of(network), terminals, cancel);
    width_ = built->width();
    for (const int id : built->elements()) elements_.push_back(element_of(network, id));
    sort_report_order(elements_);
    method_ = std::move(built);
    method_->set_threads(threads);
    if (!network.independent_and_exponential())
        conditioned_ = std::make_unique<TConditionedReliability>(*method_, network_, terminals_.nodes, cancel);
}

namespace {

// Whether the terminals stay joined with the group's members failed.
bool parts_terminals(const TNetwork& network, const TGroup& group, const std::vector<int>& terminals) {
    std::vector<char> node_down(network.nodes.size(), 0), tie_down(network.ties.size(), 0);
    for (const int v : group.nodes) node_down[v] = 1;
    for (const int t : group.ties) tie_down[t] = 1;
    for (const int v : terminals)
        if (node_down[v]) return true;
    std::vector<std::vector<int>> next(network.nodes.size());
    for (std::size_t t = 0; t < network.ties.size(); ++t) {
        const TTie& tie = network.ties[t];
        if (tie_down[t] || node_down[tie.a] || node_down[tie.b]) continue;
        next[tie.a].push_back(tie.b);
        if (!tie.one_way) next[tie.b].push_back(tie.a);
    }
    std::vector<char> reached(network.nodes.size(), 0);
    std::vector<int> queue{terminals.front()};
    reached[terminals.front()] = 1;
    for (std::size_t q = 0; q < queue.size(); ++q)
        for (const int w : next[queue[q]])
            if (!reached[w]) reached[w] = 1, queue.push_back(w);
    return std::any_of(terminals.begin(), terminals.end(), [&](int v) { return !reached[v]; });
}

}  // namespace

std::vector<int> critical_groups(const TNetwork& network, const std::vector<int>& terminals) {
    std::vector<int> critical;
    if (terminals.empty()) return critical;
    for (std::size_t g = 0; g < network.groups.size(); ++g)
        if (parts_terminals(network, network.groups[g], terminals)) critical.push_back(static_cast<int>(g));
    std::stable_sort(critical.begin(), critical.end(),
                     [&](int x, int y) { return network.groups[x].rate > network.groups[y].rate; });
    return critical;
}

TExactModel::~TExactModel() = default;
TExactModel::TExactModel(TExactModel&&) noexcept = default;
TExactModel& TExactModel::operator=(TExactModel&&) noexcept = default;

std::int64_t TExactModel::builds() { return method_builds.load(); }

TExactMethod TExactModel::method() const { return method_->method(); }

void TExactModel::set_cancel(const std::atomic<bool>* cancel) {
    method_->set_cancel(cancel);
    if (conditioned_) conditioned_->set_cancel(cancel);
}

void TExactModel::set_threads(int threads) {
    check_thread_count(threads);
    method_->set_threads(threads);
    threads_ = threads;
}

std::vector<double> TExactModel::reliability(const std::vector<double>& times) const {
    for (const double t : times) check_time(t);
    return conditioned_ ? conditioned_->reliability(times) : method_->reliability(times);
}

double TExactModel::mttf() const {
    if (!means_) {
        if (conditioned_) {
            TConditionedReliability::TConditionedMeans means = conditioned_->means(true);
            means_ = std::move(means.means);
            group_never_ = std::move(means.group_never);
        } else {
            means_ = method_->means(true);
        }
    }
    return means_->mttf;
}

double TExactModel::quick_mttf() const {
    if (means_) return means_->mttf;
    if (!quick_mttf_) quick_mttf_ = conditioned_ ? conditioned_->means(false).means.mttf : method_->means(false).mttf;
    return *quick_mttf_;
}

TLives TExactModel::lives() const {
    if (!lives_) lives_ = conditioned_ ? conditioned_->lives() : method_->lives();
    return *lives_;
}

TExactAnalysis TExactModel::analysis(std::optional<double> at, std::optional<double> element_repair_rate) const {
    if (at) check_time(*at);
    if (element_repair_rate) check_repair_rate(*element_repair_rate);
    const std::optional<std::vector<double>> repair = repair_rates_of(network_, element_repair_rate);
    check_repair_takes(network_, repair.has_value());

    TExactAnalysis analysis;
    analysis.terminals = terminals_;
    analysis.method = method();
    analysis.width = width_;
    analysis.n_paths = paths_;
    {
        // The cut sets' search does not need the time: on threads of its
        // own it runs beside the means, whose sweeps wait on memory more
        // than on the cores. One thread asked for stays one.
        std::future<void> cuts;
        if (threads_ > 1 && !means_) cuts = std::async(std::launch::async, [this] { method_->find_cut_sets(); });
        analysis.mttf = mttf();
        if (cuts.valid()) cuts.get();
    }
    analysis.at = at ? *at : std::isfinite(analysis.mttf) ? analysis.mttf : 0.0;

    // The method's figures by its own element order, and the same elements
    // in report order.
    const std::vector<int>& ids = method_->elements();
    std::vector<int> position(static_cast<std::size_t>(network_.n()) + network_.ties.size(), -1);
    for (std::size_t i = 0; i < ids.size(); ++i) position[static_cast<std::size_t>(ids[i])] = static_cast<int>(i);
    std::vector<int> report_index(position.size(), -1);
    for (std::size_t i = 0; i < elements_.size(); ++i)
        report_index[static_cast<std::size_t>(element_id(elements_[i], network_.n()))] = static_cast<int>(i);

    const TPointFigures figures = conditioned_ ? conditioned_->figures_at(analysis.at) : method_->figures_at(analysis.at);
    analysis.R_at = figures.R;
    analysis.Q_at = figures.Q;
    for (const TFailElement& e : elements_) {
        const int p = position[static_cast<std::size_t>(element_id(e, network_.n()))];
        if (p < 0) elements_disagree();
        TElementImportance importance;
        importance.element = e;
        // R never falls when an element improves, and a difference of two
        // probabilities lies within [-1, 1]; rounding may leave a vanishing
        // derivative just below 0.
        importance.birnbaum = std::clamp(figures.birnbaum[p], 0.0, 1.0);
        const TImportanceRatios ratios = importance_ratios(figures.q[p], importance.birnbaum, figures.Q, figures.Q_up[p]);
        importance.criticality = ratios.criticality;
        importance.raw = ratios.raw;
        importance.rrw = ratios.rrw;
        importance.mttf_if_perfect = means_->if_perfect[p];
        analysis.elements.push_back(importance);
    }

    TCutSetList cuts = method_->cut_sets_at(analysis.at, kMaxListedCutSets);
    analysis.cut_sets_up_to = cuts.up_to;
    analysis.cut_set_count = cuts.count;
    for (TElementCutSet& c : cuts.sets) {
        TCutSet cut;
        cut.probability = c.probability;
        std::vector<int> positions;
        for (const int id : c.elements) {
            const int i = report_index[static_cast<std::size_t>(id)];
            if (i < 0) elements_disagree();
            cut.elements.push_back(i);
            positions.push_back(position[static_cast<std::size_t>(id)]);
        }
        // Failures that come together: the chance that all have failed,
        // on their own or by a group.
        if (conditioned_) cut.probability = conditioned_->all_failed(positions, analysis.at);
        std::sort(cut.elements.begin(), cut.elements.end());
        analysis.cut_sets.push_back(std::move(cut));
    }
    std::sort(analysis.cut_sets.begin(), analysis.cut_sets.end(),
              [](const TCutSet& x, const TCutSet& y) { return x.elements < y.elements; });
    std::stable_sort(analysis.cut_sets.begin(), analysis.cut_sets.end(), [](const TCutSet& x, const TCutSet& y) {
        if (x.elements.size() != y.elements.size()) return x.elements.size() < y.elements.size();
        return x.probability > y.probability;
    });

    // The method knows the elements by their rates, that is by the means of
    // their lives, which is all the steady figures take; the availability at
    // a time would take the whole law of a Weibull life.
    if (repair) {
        analysis.availability = method_->availability(*repair, analysis.at);
        if (!network_.exponential_lives()) analysis.availability->at.reset();
    }

    if (!network_.groups.empty()) {
        const std::vector<double> birnbaum = conditioned_->group_birnbaum(analysis.at);
        for (std::size_t g = 0; g < network_.groups.size(); ++g) {
            const TGroup& group = network_.groups[g];
            analysis.groups.push_back({group.name, group.rate, birnbaum[g], group_never_.at(g)});
        }
        analysis.critical_groups = critical_groups(network_, terminals_.nodes);
    }
    return analysis;
}

TExactAnalysis analyse_exact(const TNetwork& network, const TTerminals& terminals, std::optional<double> at,
                             std::optional<double> element_repair_rate, const std::atomic<bool>* cancel) {
    return TExactModel(network, terminals, cancel).analysis(at, element_repair_rate);
}

}  // namespace netrel
