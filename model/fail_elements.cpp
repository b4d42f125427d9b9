#include "fail_elements.h"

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

int choose_element(double u, const TFailElement* elements, int n_elements, double total_rate) {
    const double target = u * total_rate;
    double sum = 0;
    int last_working = -1;
    for (int i = 0; i < n_elements; ++i) {
        const double rate = elements[i].rate;
        if (rate > 0) {
            sum += rate;
            if (sum > target) return i;
            last_working = i;
        }
    }
    return last_working;
}

TFailElement draw_failure(TRandom& random, TNeighbourSets& neighbours, double& total_rate,
                          TFailElement* work_elements, int n_elements) {
    const int r1 = random.draw();
    const int r2 = random.draw();
    const int i = choose_element(uniform_from_draws(r1, r2), work_elements, n_elements, total_rate);
    if (i < 0) throw ModelError("Не осталось исправных элементов, которые могли бы отказать");

    TFailElement& chosen = work_elements[i];
    cut_element(neighbours, chosen);
    total_rate -= chosen.rate;
    chosen.rate = 0;
    return chosen;
}

}  // namespace netrel
