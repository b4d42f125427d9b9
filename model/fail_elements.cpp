#include "fail_elements.h"

#include <algorithm>

#include "model_error.h"

namespace netrel {

std::string element_name(const TFailElement& element) {
    if (element.kind == kNodeElement) return "node " + std::to_string(element.j);
    return "tie " + std::to_string(element.j) + "-" + std::to_string(element.k);
}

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

TWorkingElements working_elements(const TFailElement* elements, int n_elements) {
    TWorkingElements working;
    working.node_sums.fill(std::numeric_limits<double>::infinity());
    bool tie_seen = false;
    double sum = 0;
    for (int i = 0; i < n_elements; ++i) {
        const TFailElement& e = elements[i];
        if (e.kind == kTieElement) {
            if (tie_seen && e.rate != working.tie_rate)
                throw ModelError("Все связи должны иметь одну интенсивность отказов");
            tie_seen = true;
            working.tie_rate = e.rate;
            if (e.rate > 0) working.ties[working.n_ties++] = static_cast<std::uint8_t>(i);
        } else if (e.rate > 0) {
            sum += e.rate;
            working.node_rates[working.n_slots] = e.rate;
            working.node_sums[working.n_slots] = sum;
            working.nodes[working.n_slots++] = static_cast<std::uint8_t>(i);
        }
    }
    return working;
}

int last_working_node(const TWorkingElements& working) {
    int p = working.n_slots - 1;
    while (p >= 0 && !(working.node_rates[p] > 0)) --p;
    return p;
}

int choose_element(double u, const TWorkingElements& working) {
    const TChoice c = choose_working(u, working);
    if (c.position < 0) return -1;
    return c.tie ? working.ties[c.position] : working.nodes[c.position];
}

void remove_element(TWorkingElements& working, int index) {
    for (int p = 0; p < working.n_slots; ++p)
        if (working.nodes[p] == index && working.node_rates[p] > 0) return remove_working(working, {false, p});
    for (int p = 0; p < working.n_ties; ++p)
        if (working.ties[p] == index) return remove_working(working, {true, p});
}

void throw_nothing_can_fail() { throw ModelError("Не осталось исправных элементов, которые могли бы отказать"); }

}  // namespace netrel
