#include "network.h"

namespace netrel {

TConnMatrix default_conn_matrix() {
    // A tree: 0-1, 1-2, 1-3, 1-4, 4-5, 4-7, 4-9, 5-6, 7-8.
    return {
        0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
        1, 0, 1, 1, 1, 0, 0, 0, 0, 0,
        0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 1, 0, 0, 0, 1, 0, 1, 0, 1,
        0, 0, 0, 0, 1, 0, 1, 0, 0, 0,
        0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
        0, 0, 0, 0, 1, 0, 0, 0, 1, 0,
        0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
        0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
    };
}

std::array<double, kNodes> default_jfr() {
    return {6.77718e-05, 6.64203e-05, 7.14221e-05, 7.27992e-05, 8.6483e-05,
            6.0123e-05,  8.45783e-05, 5.78592e-05, 6.51966e-05, 3.72877e-05};
}

TConnMatrix conn_matrix = default_conn_matrix();
std::array<double, kNodes> jfr = default_jfr();
double frtie = kDefaultFrtie;

TNetwork default_network() { return {default_conn_matrix(), default_jfr(), kDefaultFrtie}; }

TNetwork global_network() { return {conn_matrix, jfr, frtie}; }

void set_global_network(const TNetwork& network) {
    conn_matrix = network.conn_matrix;
    jfr = network.jfr;
    frtie = network.frtie;
}

void reset_network() { set_global_network(default_network()); }

TNetModel::TNetModel() : pathes(kPathRows, TPathRow{}), pathes_init(kPathRows, TPathRow{}) {}

}  // namespace netrel
