#include "fail_elements.h"

#include "model_error.h"
#include "random.h"

namespace netrel {

TElementCounts list_fail_elements(TNetModel& model, TElementList& elements) {
    TElementCounts counts;
    for (const TPathRow& row : model.pathes) {
        if (row[0] == -1) break;
        for (const std::int32_t v : row) {
            if (v == -1) break;
            if (model.node_used[v] == 0) {
                elements[counts.n_elements++] = {kNodeElement, v, 0, jfr[v]};
                model.node_used[v] = 1;
            }
        }
    }
    for (int j = 1; j < kNodes; ++j) {
        for (int k = 0; k < j; ++k) {
            if (conn_matrix[cell(j, k)] == 1 && model.node_used[j] == 1 && model.node_used[k] == 1 &&
                model.tie_used[j][k] == 0) {
                elements[counts.n_elements++] = {kTieElement, j, k, frtie};
                model.tie_used[j][k] = 1;
                ++counts.n_ties;
            }
        }
    }
    return counts;
}

TElementCounts prepare_fail_elements(TNetModel& model, TElementList& elements) {
    elements.fill(TFailElement{});
    model.node_used.fill(0);
    for (auto& row : model.tie_used) row.fill(0);
    return list_fail_elements(model, elements);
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

TFailElement draw_failure(TNetModel& model, TFailElement* work_elements, int n_elements) {
    const int r1 = random_draw();
    const int r2 = random_draw();
    const int i = choose_element(uniform_from_draws(r1, r2), work_elements, n_elements, model.total_rate);
    if (i < 0) throw ModelError("No working failure element is left to fail");

    TFailElement& chosen = work_elements[i];
    if (chosen.kind == kNodeElement) {
        for (int n = 0; n < kNodes; ++n) {
            model.work_matrix[cell(chosen.j, n)] = 0;
            model.work_matrix[cell(n, chosen.j)] = 0;
        }
    } else {
        model.work_matrix[cell(chosen.j, chosen.k)] = 0;
        model.work_matrix[cell(chosen.k, chosen.j)] = 0;
    }
    model.total_rate -= chosen.rate;
    chosen.rate = 0;
    return chosen;
}

}  // namespace netrel
