#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace netrel {

// A file's name as messages quote it: «name», with control characters
// written out as quoted_text writes them.
std::string quoted_file(const std::filesystem::path& file);

// A text from a file as messages quote it: «text», cut after 40 characters
// (between UTF-8 sequences) so that a file cannot fill the message, with
// control characters written out (\n, \u0000), so that the message stays
// one whole line.
std::string quoted_text(std::string_view text);

// The reason for a failed file operation, from its errno value: the common
// ones in the program's language, the system's own text for the rest.
std::string system_reason(int error);

// Reads at most max_bytes from the start of a file. Anything but a regular
// file (a folder, a FIFO, a device) is refused before it is opened, so that
// reading never waits on a pipe or a terminal. A failure is a ModelError
// naming the file and the reason.
std::string read_regular_file(const std::filesystem::path& file, std::size_t max_bytes);

// The longest name of a node or a network that a file holds, in
// characters, so that the largest network's file stays within what its
// reader takes.
inline constexpr std::size_t kMaxNameLength = 256;

// The characters of a UTF-8 text: the bytes that begin one.
std::size_t utf8_length(std::string_view text);

// Whether a text is well-formed UTF-8 (no check of overlong forms).
bool valid_utf8(std::string_view text);

// The text after its UTF-8 byte order mark, if it has one.
std::string_view without_utf8_bom(std::string_view text);

// A text in UTF-16 or UTF-32, told by its byte order mark or, without one,
// by the zero bytes around its first character (every format read here
// begins with an ASCII one).
struct TWideText {
    std::string_view encoding;  // "UTF-16" or "UTF-32"
    char first = 0;             // its first character other than blanks, when that is ASCII; else 0
};
std::optional<TWideText> wide_text(std::string_view text);

}  // namespace netrel
