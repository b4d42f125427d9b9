// The command line: the input split at NUL bytes into arguments. The number
// of trials is held to a small cap and --save-network is left out, so that a
// case neither runs for long nor writes files. The arguments "@full",
// "@upper" and "@network" stand for files the harness writes once: the fully
// tied matrix, a matrix of one-sided ties 0 -> 1 -> 2 -> 9, and a network file.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_app.h"
#include "fuzz_check.h"
#include "matrix_file.h"
#include "network_file.h"

namespace {

using namespace netrel;
using nlohmann::json;

constexpr long kTrialsCap = 200;

// The value of a --trials argument, held to the cap when it is a larger number.
std::string capped_trials(const std::string& value) {
    char* end = nullptr;
    const long long trials = std::strtoll(value.c_str(), &end, 10);
    return end != value.c_str() && trials > kTrialsCap ? std::to_string(kTrialsCap) : value;
}

struct Fixtures {
    Fixtures() {
        const auto folder = std::filesystem::temp_directory_path() / ("netrel-fuzz-cli-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        full = (folder / "full.nmx").string();
        upper = (folder / "upper.nmx").string();
        network = (folder / "net.nrl.json").string();

        TConnMatrix matrix{};
        for (int r = 0; r < kNodes; ++r) {
            for (int c = 0; c < kNodes; ++c) matrix[cell(r, c)] = r != c;
        }
        save_matrix_file(full, matrix);
        matrix = {};
        matrix[cell(0, 1)] = matrix[cell(1, 2)] = matrix[cell(2, 9)] = 1;
        save_matrix_file(upper, matrix);
        TNetworkFile file;
        file.network = TMatrixNetwork{matrix, default_jfr(), kDefaultFrtie};
        file.settings.with_repair = true;
        file.settings.ntests = 100;
        save_network_file(network, file);
    }
    ~Fixtures() {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(full).parent_path(), ignored);
    }
    std::string full, upper, network;
};

std::string with_fixture(const std::string& arg) {
    static const Fixtures fixtures;
    if (arg == "@full") return fixtures.full;
    if (arg == "@upper") return fixtures.upper;
    if (arg == "@network") return fixtures.network;
    return arg;
}

std::vector<std::string> arguments_of(std::string_view data) {
    std::vector<std::string> raw;
    while (!data.empty() && raw.size() < 32) {
        const std::size_t nul = std::min(data.find('\0'), data.size());
        raw.push_back(with_fixture(std::string(data.substr(0, nul))));
        data.remove_prefix(std::min(nul + 1, data.size()));
    }
    std::vector<std::string> args;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::string& arg = raw[i];
        if (arg.starts_with("--save-network")) {
            if (arg == "--save-network") ++i;  // and its value
            continue;
        }
        if (arg.starts_with("--trials=")) {
            args.push_back("--trials=" + capped_trials(arg.substr(9)));
        } else if (arg == "--trials" && i + 1 < raw.size()) {
            args.push_back(arg);
            args.push_back(capped_trials(raw[++i]));
        } else {
            args.push_back(arg);
        }
    }
    return args;
}

bool finite_numbers(const json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_null()) return false;  // how nlohmann prints a NaN or an infinity
    if (value.is_array() || value.is_object()) {
        for (const json& item : value) {
            if (!finite_numbers(item)) return false;
        }
    }
    return true;
}

// The report without the values it gives as null where they do not exist:
// the spread of a single time, an infinite exact mean, a ratio without a
// denominator and a life R never reaches. Any null left is a NaN or an
// infinity.
json without_nulls_by_design(json report) {
    for (const char* key : {"Tc_sd", "Tc_se", "Tc_ci95"}) {
        if (report.contains(key) && report[key].is_null()) report.erase(key);
    }
    if (!report.contains("exact")) return report;
    json& exact = report["exact"];
    if (exact.contains("mttf") && exact["mttf"].is_null()) exact.erase("mttf");
    if (exact.contains("lives")) {
        for (const char* key : {"b10", "median", "b90"}) {
            if (exact["lives"].contains(key) && exact["lives"][key].is_null()) exact["lives"].erase(key);
        }
    }
    if (!exact.contains("importance")) return report;
    for (json& element : exact["importance"]) {
        for (const char* key : {"criticality", "raw", "rrw", "mttf_if_perfect"}) {
            if (element.contains(key) && element[key].is_null()) element.erase(key);
        }
    }
    return report;
}

void check_report(const std::string& out) {
    const json report = json::parse(out, nullptr, false);
    FUZZ_CHECK(!report.is_discarded(), "the JSON report does not parse: %s", out.c_str());
    FUZZ_CHECK(finite_numbers(without_nulls_by_design(report)), "a figure of the report is not finite: %s",
               out.c_str());
    if (!report.contains("Kr")) return;  // a path listing

    const double Kr = report.at("Kr").get<double>();
    FUZZ_CHECK(Kr >= 0 && Kr <= 1, "Kr %.17g", Kr);
    // No interval is below 0, so no time is either.
    const double Tmin = report.at("Tmin").get<double>();
    FUZZ_CHECK(Tmin >= 0, "Tmin %.17g", Tmin);
    for (const json& bar : report.at("bar_points")) {
        const std::string label = bar.at(2).get<std::string>();
        FUZZ_CHECK(!label.empty() && label.find_first_not_of("0123456789") == std::string::npos, "bar label \"%s\"",
                   label.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = arguments_of({reinterpret_cast<const char*>(data), size});
    std::vector<const char*> argv{"netrel-cli"};
    bool json_asked = false;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
        json_asked = json_asked || arg == "--json";
    }

    std::ostringstream out;
    std::ostringstream err;
    const int status = run_cli(static_cast<int>(argv.size()), argv.data(), out, err);

    FUZZ_CHECK(status == kExitSuccess || status == kExitFailure || status == kExitUsage, "exit status %d", status);
    if (status != kExitSuccess) {
        FUZZ_CHECK(out.str().empty(), "a failed command printed: %s", out.str().c_str());
        const std::string message = err.str();
        FUZZ_CHECK(message.starts_with("netrel-cli: ") && message.ends_with("\n") &&
                       message.find('\n') == message.size() - 1,
                   "the error is not one line: %s", message.c_str());
        return 0;
    }
    FUZZ_CHECK(err.str().empty(), "a command that succeeded wrote on stderr: %s", err.str().c_str());
    FUZZ_CHECK(!out.str().empty(), "a command that succeeded printed nothing");
    const bool help = out.str().starts_with("Estimates the reliability");
    if (json_asked && !help) check_report(out.str());
    return 0;
}
