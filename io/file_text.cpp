/*
 * Turns untrusted names, texts and errno values into one-line message parts, reads regular files
 * up to a limit, and inspects the encoding of what was read. The quoting functions share one
 * escaping helper, and the reader builds its ModelErrors from them. The encoding functions work on
 * bytes already in memory and keep no state. A caller can ask wide_text first, since zero bytes
 * mark a text that the UTF-8 functions are not meant for.
 */
#include "file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "model_error.h"

namespace netrel {

namespace {

// A control character would cut a message (NUL) or break its one line; it
// is shown as JSON writes it.
void append_visible(std::string& out, char ch) {
    // Where char is signed, UTF-8 bytes are negative and would pass for control characters without
    // this cast.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
        out += ch;
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
}

}  // namespace

std::string quoted_file(const std::filesystem::path& file) {
    std::string out = "«";
    for (const char c : file.native()) append_visible(out, c);
    return out + "»";
}

// The limit counts characters of the source, so escapes can make the result longer than 40.
std::string quoted_text(std::string_view text) {
    constexpr std::size_t kMaxCharacters = 40;
    std::string out = "«";
    std::size_t characters = 0;
    std::size_t end = 0;
    for (; end < text.size(); ++end) {
        // Only a byte that begins a character is counted, and the 41st stops the loop before it is
        // copied. The 40th keeps all its bytes, and a text of exactly 40 gets no ellipsis.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == kMaxCharacters) break;
        append_visible(out, text[end]);
    }
    return out + (end < text.size() ? "…»" : "»");
}

std::string system_reason(int error) {
    switch (error) {
    case ENOENT: return "нет такого файла или папки";
    case EACCES:
    case EPERM: return "нет доступа";
    case EISDIR: return "это папка";
    case ENOSPC:
    case EDQUOT: return "нет места на диске";
    case EROFS: return "файловая система только для чтения";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EBUSY: return "файл или устройство заняты";
    case ENOTEMPTY: return "папка не пуста";
    case ENOTDIR: return "часть пути не является папкой";
    case ELOOP: return "слишком много символических ссылок в пути";
    case EEXIST: return "файл уже существует";
    case EIO: return "ошибка ввода-вывода";
    case EFBIG: return "файл слишком велик";
    default: return std::generic_category().message(error);
    }
}

namespace {

// Owns one descriptor and closes it on every exit, exceptions included. A copy would close it
// twice, so copying is deleted; a negative value from a failed open is held but not closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

ModelError not_regular(const std::filesystem::path& file) {
    return ModelError("Файл " + quoted_file(file) + " не является обычным файлом");
}

ModelError open_failed(const std::filesystem::path& file, int error) {
    return ModelError("Не удалось открыть файл " + quoted_file(file) + ": " + system_reason(error));
}

}  // namespace

// A longer file is cut at max_bytes without an error. A caller that must tell the difference asks
// for one byte over its limit, as load_graph_file does.
std::string read_regular_file(const std::filesystem::path& file, std::size_t max_bytes) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) throw open_failed(file, errno);
    if (!S_ISREG(status.st_mode)) throw not_regular(file);

    // The name may have been replaced since: O_NONBLOCK keeps a FIFO put in
    // its place from blocking the open, and fstat checks what was opened.
    const FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0) throw open_failed(file, errno);
    // Refills status from the open descriptor, so the type and size used below belong to the file
    // being read.
    if (::fstat(in.get(), &status) != 0) throw open_failed(file, errno);
    if (!S_ISREG(status.st_mode)) throw not_regular(file);

    // The buffer holds what the file says it holds and a byte more, which
    // tells whether it has grown since; one that grows (or that, as in
    // /proc, says it holds nothing) is read on, up to max_bytes.
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    // With a size of 100 and a limit of 1000 the buffer has 101 bytes: one read takes 100, the
    // next finds the end in the spare byte, and nothing is resized. Comparing before adding 1
    // keeps the buffer within the limit.
    std::string bytes(size < max_bytes ? static_cast<std::size_t>(size) + 1 : max_bytes, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got >= max_bytes) break;
            // A reported size of 0 starts with 1 byte, then grows to 4096, 8192 and so on, capped
            // at max_bytes.
            bytes.resize(std::min(max_bytes, std::max<std::size_t>(2 * got, 4096)));
        }
        const ssize_t n = ::read(in.get(), bytes.data() + got, bytes.size() - got);
        // A signal interrupted the read before any byte arrived, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw ModelError("Не удалось прочитать файл " + quoted_file(file) + ": " + system_reason(errno));
        // The request is never empty here, so 0 can only mean the end of the file.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Drops the unused zero bytes of the buffer.
    bytes.resize(got);
    return bytes;
}

std::size_t utf8_length(std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length: 0xD0 >> 5 is 6, so two bytes. A stray
        // continuation byte gets 0 and is refused, as is a sequence that runs past the end.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// The result points into the caller's text and lives no longer than it.
std::string_view without_utf8_bom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

std::optional<TWideText> wide_text(std::string_view text) {
    // Past the end it gives 0x100, which equals no byte, so a short text cannot pass the tests for
    // zeros.
    const auto byte = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0x100u; };
    std::size_t width = 0;
    bool big_endian = false;
    std::size_t at = 0;
    // Must come before the UTF-16 test, because FF FE 00 00 also begins with the UTF-16 mark FF
    // FE.
    if (byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0 && byte(3) == 0) {
        width = 4, at = 4;
    } else if (byte(0) == 0 && byte(1) == 0 && byte(2) == 0xFE && byte(3) == 0xFF) {
        width = 4, big_endian = true, at = 4;
    } else if (byte(0) == 0xFF && byte(1) == 0xFE) {
        width = 2, at = 2;
    } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
        width = 2, big_endian = true, at = 2;
    } else if (byte(0) == 0 && byte(1) == 0 && byte(2) == 0 && byte(3) != 0 && byte(3) < 0x80) {
        // From here on there is no mark, so at stays 0 and the first character is examined too. 3C
        // 00 00 00 also fits the UTF-16 pattern, so the four-byte test goes first.
        width = 4, big_endian = true;
    } else if (byte(0) != 0 && byte(0) < 0x80 && byte(1) == 0 && byte(2) == 0 && byte(3) == 0) {
        width = 4;
    } else if (byte(0) == 0 && byte(1) != 0 && byte(1) < 0x80) {
        width = 2, big_endian = true;
    } else if (byte(0) != 0 && byte(0) < 0x80 && byte(1) == 0) {
        width = 2;
    } else {
        return std::nullopt;
    }
    TWideText wide{width == 2 ? "UTF-16" : "UTF-32", 0};
    // An incomplete unit at the end is ignored.
    for (; at + width <= text.size(); at += width) {
        std::uint32_t unit = 0;
        for (std::size_t k = 0; k < width; ++k) {
            const std::uint32_t b = byte(at + k);
            // Big-endian 00 3C and little-endian 3C 00 both give 0x3C, '<'.
            unit |= big_endian ? b << (8 * (width - 1 - k)) : b << (8 * k);
        }
        if (unit == ' ' || unit == '\t' || unit == '\n' || unit == '\r') continue;
        if (unit < 0x80) wide.first = static_cast<char>(unit);
        break;
    }
    return wide;
}

}  // namespace netrel
