#pragma once

#include <filesystem>
#include <string>

namespace netrel {

// A file's name as messages quote it: «name».
std::string quoted_file(const std::filesystem::path& file);

// The reason for a failed file operation, from its errno value.
std::string system_reason(int error);

}  // namespace netrel
