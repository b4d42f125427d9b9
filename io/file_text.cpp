#include "file_text.h"

#include <system_error>

namespace netrel {

std::string quoted_file(const std::filesystem::path& file) { return "«" + file.string() + "»"; }

std::string system_reason(int error) { return std::generic_category().message(error); }

}  // namespace netrel
