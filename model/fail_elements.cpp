#include "fail_elements.h"

#include <algorithm>

#include "model_error.h"

namespace netrel {

TElementCounts list_fail_elements(TNetModel& model, const TNetwork& network, TElementList& elements) {
    TElementCounts counts;
    for (const TPathRow& row : model.pathes) {
        // Once every node is listed, later rows can add none.
        if (row[0] == -1 || counts.n_elements == kNodes) break;
        for (const std::int32_t v : row) {
            if (v == -1) break;
            if (model.node_used[v] == 0) {
                elements[counts.n_elements++] = {kNodeElement, v, 0, network.jfr[v]};
                model.node_used[v] = 1;
            }
        }
    }
    for (int j = 1; j < kNodes; ++j) {
        for (int k = 0; k < j; ++k) {
            if (network.conn_matrix[cell(j, k)] == 1 && model.node_used[j] == 1 && model.node_used[k] == 1 &&
                model.tie_used[j][k] == 0) {
                elements[counts.n_elements++] = {kTieElement, j, k, network.frtie};
                model.tie_used[j][k] = 1;
                ++counts.n_ties;
            }
        }
    }
    return counts;
}

TElementCounts prepare_fail_elements(TNetModel& model, const TNetwork& network, TElementList& elements) {
    elements.fill(TFailElement{});
    model.node_used.fill(0);
    for (auto& row : model.tie_used) row.fill(0);
    return list_fail_elements(model, network, elements);
}

void cut_element(TConnMatrix& matrix, const TFailElement& element) {
    if (element.kind == kNodeElement) {
        for (int n = 0; n < kNodes; ++n) {
            matrix[cell(element.j, n)] = 0;
            matrix[cell(n, element.j)] = 0;
        }
    } else {
        matrix[cell(element.j, element.k)] = 0;
        matrix[cell(element.k, element.j)] = 0;
    }
}

void cut_element(TNeighbourSets& neighbours, const TFailElement& element) {
    if (element.kind == kNodeElement) {
        const auto keep = static_cast<std::uint16_t>(~(1u << element.j));
        neighbours[element.j] = 0;
        for (auto& set : neighbours) set &= keep;
    } else {
        neighbours[element.j] &= static_cast<std::uint16_t>(~(1u << element.k));
        neighbours[element.k] &= static_cast<std::uint16_t>(~(1u << element.j));
    }
}

TWorkingElements working_elements(const TFailElement* elements, int n_elements) {
    TWorkingElements working;
    bool tie_seen = false;
    for (int i = 0; i < n_elements; ++i) {
        const TFailElement& e = elements[i];
        if (e.kind == kTieElement) {
            if (tie_seen && e.rate != working.tie_rate)
                throw ModelError("Все связи должны иметь одну интенсивность отказов");
            tie_seen = true;
            working.tie_rate = e.rate;
            if (e.rate > 0) working.ties[working.n_ties++] = static_cast<std::uint8_t>(i);
        } else if (e.rate > 0) {
            working.node_rates[working.n_nodes] = e.rate;
            working.nodes[working.n_nodes++] = static_cast<std::uint8_t>(i);
            working.node_rate_sum += e.rate;
        }
    }
    return working;
}

namespace {

// Where the chosen element stands: a position in `nodes` or in `ties`.
struct TChoice {
    bool tie = false;
    int position = -1;
};

TChoice choose(double u, const TWorkingElements& working) {
    const double target = u * working.total_rate();
    if (target < working.node_rate_sum || working.n_ties == 0) {
        double sum = 0;
        for (int p = 0; p < working.n_nodes; ++p) {
            sum += working.node_rates[p];
            if (sum > target) return {false, p};
        }
        // A target that rounding put at the very end of the sum.
        return {false, working.n_nodes - 1};
    }
    // The ties' running sum goes up by tie_rate a step, so the tie whose
    // step holds the target is found by one division; rounding may point
    // one past the last.
    const double steps = (target - working.node_rate_sum) / working.tie_rate;
    const int last = working.n_ties - 1;
    return {true, steps < last ? static_cast<int>(steps) : last};
}

}  // namespace

int choose_element(double u, const TWorkingElements& working) {
    const TChoice c = choose(u, working);
    if (c.position < 0) return -1;
    return c.tie ? working.ties[c.position] : working.nodes[c.position];
}

namespace {

void remove_at(TWorkingElements& working, TChoice c) {
    if (c.tie) {
        std::copy(working.ties.begin() + c.position + 1, working.ties.begin() + working.n_ties,
                  working.ties.begin() + c.position);
        --working.n_ties;
        return;
    }
    const int n = working.n_nodes;
    std::copy(working.nodes.begin() + c.position + 1, working.nodes.begin() + n, working.nodes.begin() + c.position);
    std::copy(working.node_rates.begin() + c.position + 1, working.node_rates.begin() + n,
              working.node_rates.begin() + c.position);
    --working.n_nodes;
    double sum = 0;
    for (int p = 0; p < working.n_nodes; ++p) sum += working.node_rates[p];
    working.node_rate_sum = sum;
}

}  // namespace

void remove_element(TWorkingElements& working, int index) {
    for (int p = 0; p < working.n_nodes; ++p)
        if (working.nodes[p] == index) return remove_at(working, {false, p});
    for (int p = 0; p < working.n_ties; ++p)
        if (working.ties[p] == index) return remove_at(working, {true, p});
}

int draw_failure(TRandom& random, TNeighbourSets& neighbours, TWorkingElements& working,
                 const TFailElement* elements) {
    const int r1 = random.draw();
    const int r2 = random.draw();
    const TChoice c = choose(uniform_from_draws(r1, r2), working);
    if (c.position < 0) throw ModelError("Не осталось исправных элементов, которые могли бы отказать");
    const int index = c.tie ? working.ties[c.position] : working.nodes[c.position];
    cut_element(neighbours, elements[index]);
    remove_at(working, c);
    return index;
}

}  // namespace netrel
