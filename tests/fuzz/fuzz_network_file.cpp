// The network file reader: the input as a file's text. A file it takes must
// hold only what a run takes, and must come out of the writer as a text the
// reader takes back unchanged; a file it refuses is refused with the file's
// name, in a message of one line.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "file_text.h"
#include "fuzz_check.h"
#include "model_error.h"
#include "network_file.h"

namespace {

using namespace netrel;

const std::filesystem::path& input_file() {
    static const fuzz::ScratchFile file("network", ".nrl.json");
    return file.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::FILE* out = std::fopen(input_file().c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    TNetworkFile loaded;
    try {
        loaded = load_network_file(input_file());
    } catch (const ModelError& e) {
        const std::string refused = "Файл " + quoted_file(input_file()) + " не принят. ";
        FUZZ_CHECK(std::string_view(e.what()).starts_with(refused), "%s", e.what());
        FUZZ_CHECK(std::string_view(e.what()).find('\n') == std::string_view::npos, "a refusal of two lines: %s",
                   e.what());
        return 0;
    }

    try {
        check_run_settings(loaded.network, loaded.settings);
    } catch (const ModelError& e) {
        FUZZ_CHECK(false, "a file was taken that a run refuses: %s", e.what());
    }
    std::string text;
    try {
        text = network_file_text(loaded);
    } catch (const ModelError& e) {
        FUZZ_CHECK(false, "a file was taken that the writer refuses: %s", e.what());
    }
    if (std::FILE* out = std::fopen(input_file().c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    try {
        FUZZ_CHECK(load_network_file(input_file()) == loaded, "the written file reads back otherwise:\n%s",
                   text.c_str());
    } catch (const ModelError& e) {
        FUZZ_CHECK(false, "the written file is refused: %s\n%s", e.what(), text.c_str());
    }
    return 0;
}
