#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include <unistd.h>

#include "modeling.h"
#include "network.h"
#include "random.h"
#include "trials.h"

namespace netrel::fuzz {

// A broken invariant ends the process, which is what the fuzzer and the
// corpus replay both take as a finding.
#define FUZZ_CHECK(condition, ...)                                                     \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: %s does not hold: ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                         \
            std::fputc('\n', stderr);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

// A file in the temporary folder that a harness writes its input to, named
// after the process so that parallel jobs do not share it, and removed when
// the process ends.
class ScratchFile {
public:
    ScratchFile(const std::string& stem, const std::string& extension)
        : path_(std::filesystem::temp_directory_path() /
                ("netrel-fuzz-" + stem + "-" + std::to_string(::getpid()) + extension)) {}
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Reads the input from the front, giving zeros once it is used up, so that
// every input, however short, is a case.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <typename T>
    T raw() {
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& b : bytes) b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What a run that has ended well must have left: finite figures in their
// ranges, a histogram that counts every trial, and a chart of finite points.
inline void check_run(const TNetModel& model, const TChartData& chart) {
    for (const double figure : {model.results.Tc, model.results.Tmin, model.results.Tmax, model.results.Trep, model.results.Kr})
        FUZZ_CHECK(std::isfinite(figure), "Tc %g Tmin %g Tmax %g Trep %g Kr %g", model.results.Tc, model.results.Tmin, model.results.Tmax,
                   model.results.Trep, model.results.Kr);
    FUZZ_CHECK(model.results.Kr >= 0 && model.results.Kr <= 1, "Kr %.17g", model.results.Kr);
    // No interval is below 0, so no time is either.
    FUZZ_CHECK(model.results.Tmin >= 0, "Tmin %.17g", model.results.Tmin);
    FUZZ_CHECK(model.results.Tmin <= model.results.Tmax, "Tmin %.17g Tmax %.17g", model.results.Tmin, model.results.Tmax);
    FUZZ_CHECK(model.results.Trep >= 0, "Trep %.17g", model.results.Trep);

    std::int64_t counted = 0;
    for (int slot = 0; slot <= model.settings.nbars; ++slot) {
        FUZZ_CHECK(model.results.hist_count[slot] >= 0, "slot %d holds %d", slot, model.results.hist_count[slot]);
        counted += model.results.hist_count[slot];
    }
    FUZZ_CHECK(counted == model.settings.ntests, "the histogram counts %lld of %d trials", static_cast<long long>(counted),
               model.settings.ntests);

    FUZZ_CHECK(std::isfinite(chart.axis_max), "axis_max %g", chart.axis_max);
    for (const TChartPoint& p : chart.line_points) {
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y), "line point %g, %g", p.x, p.y);
        FUZZ_CHECK(p.y >= 0 && p.y <= 1, "line point %g, %.17g", p.x, p.y);
    }
    for (const TChartPoint& p : chart.bar_points) {
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y), "bar %g, %g", p.x, p.y);
        // A bar's mark is its share of the trials: a whole number from 0.
        FUZZ_CHECK(!p.label.empty() && p.label.find_first_not_of("0123456789") == std::string::npos,
                   "bar label \"%s\"", p.label.c_str());
    }
}

}  // namespace netrel::fuzz
