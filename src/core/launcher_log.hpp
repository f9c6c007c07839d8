// The launcher's only log, launcher.log in the library folder: one time-stamped line per failed
// command job. Logging is best effort and never changes the command's reply.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace zelku {

inline constexpr std::string_view LOG_FILE_NAME = "launcher.log";
// A larger log is deleted before the next line is written.
inline constexpr std::uint64_t MAX_LOG_BYTES = 524'288;

// Renders `error` (sentence, then ": " and each cause), appends
// "SystemTime { tv_sec: S, tv_nsec: N } <text>\n" to <root>/launcher.log when the library folder
// exists and the path holds no symbolic link, and returns the text in every case.
std::string append_log_line(const std::filesystem::path& root, const LauncherError& error);

}  // namespace zelku
