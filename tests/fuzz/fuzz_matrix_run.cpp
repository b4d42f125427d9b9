// The matrix file reader followed by a small modeling run.
//
// Input: the matrix file (its first 400 bytes are the matrix; a shorter file
// is refused), then, each byte or value zero once the input ends: the start
// and end node, the number of intervals, the number of trials (at most 255),
// the repair mode, a 32-bit seed, and as raw 64-bit doubles the tie rate and
// the ten node rates. Rates that are all zero stand for the built-in ones.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_check.h"
#include "matrix_file.h"
#include "model_error.h"

namespace {

using namespace netrel;

const std::filesystem::path& input_file() {
    static const fuzz::ScratchFile file("matrix", ".nmx");
    return file.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t file_size = size < kMatrixFileSize ? size : kMatrixFileSize;
    if (std::FILE* out = std::fopen(input_file().c_str(), "wb")) {
        std::fwrite(data, 1, file_size, out);
        std::fclose(out);
    }
    TMatrixNetwork network = default_matrix_network();
    try {
        network.conn_matrix = load_matrix_file(input_file());
    } catch (const ModelError&) {
        FUZZ_CHECK(file_size < kMatrixFileSize, "a file of %zu bytes was refused", file_size);
        return 0;
    }

    fuzz::InputReader in(data + file_size, size - file_size);
    static TNetModel model;
    model.settings.jstart = in.byte() % 16;  // a few node numbers out of range too
    model.settings.jend = in.byte() % 16;
    model.settings.nbars = in.byte() * 2;
    model.settings.ntests = in.byte();
    model.settings.with_repair = (in.byte() & 1) != 0;
    model.settings.repair_speed = clamp_repair_speed(0.0005);
    TRandom random(in.raw<std::uint32_t>());
    const double tie_rate = in.raw<double>();
    std::array<double, kNodes> node_rates{};
    for (double& rate : node_rates) rate = in.raw<double>();
    if (tie_rate != 0 || node_rates != std::array<double, kNodes>{}) {
        network.frtie = tie_rate;
        network.jfr = node_rates;
    }

    TChartData chart;
    try {
        chart = run_modeling(model, network, {}, random);
    } catch (const ModelError&) {
        return 0;  // refused, with a message
    }
    fuzz::check_run(model, chart);
    return 0;
}
