#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_app.h"

namespace netrel {
namespace {

const std::string kFolder = NETREL_TEN_NODE_DATA;

std::string file_text(const std::string& name) {
    std::ifstream in(kFolder + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RecordedCase {
    std::string name;
    std::vector<std::string> args;
};

std::vector<RecordedCase> recorded_cases() {
    std::vector<RecordedCase> cases;
    std::istringstream lines(file_text("cases.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        RecordedCase c;
        words >> c.name;
        for (std::string word; words >> word;) {
            if (const auto at = word.find('@'); at != std::string::npos) word.replace(at, 1, kFolder);
            c.args.push_back(word);
        }
        cases.push_back(c);
    }
    return cases;
}

std::string run_program(std::vector<std::string> args) {
    std::vector<const char*> argv{"netrel-cli"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_cli(static_cast<int>(argv.size()), argv.data(), out, err), kExitSuccess) << err.str();
    return out.str();
}

// Every key of `recorded`, at any depth, has the same value in `now`, which
// may have more; the exact analysis' numbers (`exact` true) to 1e-12 of
// their size, since the exact methods may take another route to them.
void expect_recorded(const nlohmann::json& now, const nlohmann::json& recorded, const std::string& where,
                     bool exact) {
    if (recorded.is_object()) {
        ASSERT_TRUE(now.is_object()) << where;
        for (const auto& [key, value] : recorded.items()) {
            ASSERT_TRUE(now.contains(key)) << where << "." << key;
            expect_recorded(now[key], value, where + "." + key, exact || key == "exact");
        }
    } else if (recorded.is_array()) {
        ASSERT_TRUE(now.is_array()) << where;
        ASSERT_EQ(now.size(), recorded.size()) << where;
        for (std::size_t i = 0; i < recorded.size(); ++i)
            expect_recorded(now[i], recorded[i], where + "[" + std::to_string(i) + "]", exact);
    } else if (exact && recorded.is_number_float() && now.is_number()) {
        const double a = now.get<double>(), b = recorded.get<double>();
        EXPECT_LE(std::abs(a - b), 1e-12 * std::abs(b)) << where << ": " << a << " recorded " << b;
    } else {
        EXPECT_EQ(now, recorded) << where;
    }
}

// Ten-node runs of every kind (built-in, meshed and directed networks with
// odd cells, repair, several threads, the exact analysis) print what they
// printed when they were recorded: the text report byte for byte, and every
// key of the recorded JSON with the same value (the exact figures to 1e-12
// of their size); the JSON may gain keys.
TEST(RecordedTenNodeRuns, ReportsStayAsRecorded) {
    const std::vector<RecordedCase> cases = recorded_cases();
    ASSERT_GE(cases.size(), 10u);
    for (const RecordedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_program(c.args), file_text(c.name + ".txt"));
        std::vector<std::string> json_args = c.args;
        json_args.push_back("--json");
        const nlohmann::json now = nlohmann::json::parse(run_program(json_args));
        const nlohmann::json recorded = nlohmann::json::parse(file_text(c.name + ".json"));
        expect_recorded(now, recorded, c.name, false);
    }
}

}  // namespace
}  // namespace netrel
