// The reports of the fully tied network, whose 109,601 paths make nearly
// all of them: the text and the JSON report of a finished run, and the
// whole command line, run and report, for either. The JSON report should
// cost about what the text report costs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>

#include "bench_networks.h"
#include "cli_app.h"
#include "matrix_file.h"
#include "modeling.h"
#include "network.h"
#include "random.h"
#include "report.h"
#include "run.h"
#include "thread_pool.h"

namespace {

using namespace netrel;

// A finished run of 20,000 trials on the fully tied network, as a report
// gets it.
struct FinishedRun {
    std::unique_ptr<TNetModel> model = std::make_unique<TNetModel>();
    TNetwork network = bench::network_of(bench::fully_tied());
    TRunOutcome outcome;

    FinishedRun() {
        model->settings.ntests = 20000;
        outcome = run_network(*model, network, TRunRequest{}, 1);
    }
};

void BM_TextReportFullyTied(benchmark::State& state) {
    const FinishedRun run;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string report = text_report(*run.model, run.network, run.outcome);
        bytes = report.size();
        benchmark::DoNotOptimize(report.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TextReportFullyTied)->Unit(benchmark::kMillisecond);

void BM_JsonReportFullyTied(benchmark::State& state) {
    const FinishedRun run;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string report = json_report(*run.model, run.network, run.outcome);
        bytes = report.size();
        benchmark::DoNotOptimize(report.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JsonReportFullyTied)->Unit(benchmark::kMillisecond);

// Takes whatever is written and keeps nothing.
class Discard : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The command line with 200,000 trials on every hardware thread, reading
// the fully tied network's matrix file: text report, then JSON.
void BM_CommandLineFullyTied(benchmark::State& state) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("netrel-bench-" + std::to_string(getpid()) + ".nmx");
    save_matrix_file(file, bench::fully_tied());
    const std::string matrix = file.string();
    const std::string threads = std::to_string(hardware_threads());
    const char* text_args[] = {"netrel-cli", "--matrix", matrix.c_str(), "--trials", "200000",
                               "--seed",     "1",        "--threads",    threads.c_str()};
    const char* json_args[] = {"netrel-cli", "--matrix",     matrix.c_str(), "--trials", "200000", "--seed",
                               "1",          "--threads",    threads.c_str(), "--json"};
    const bool json = state.range(0) != 0;
    Discard discard;
    std::ostream out(&discard);
    std::ostream err(&discard);
    for (auto _ : state) {
        const int status = json ? run_cli(static_cast<int>(std::size(json_args)), json_args, out, err)
                                : run_cli(static_cast<int>(std::size(text_args)), text_args, out, err);
        if (status != kExitSuccess) state.SkipWithError("the command line failed");
    }
    std::filesystem::remove(file);
}
// Wall time: the trials run on other threads.
BENCHMARK(BM_CommandLineFullyTied)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
