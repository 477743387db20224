#pragma once
// Whole small files (lang.ini, the trouble-code list) read in one go.
#include <optional>
#include <string>

namespace platform {

// The whole content of a regular file, or nothing when it is missing, is not a regular file or
// cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& path);

} // namespace platform
