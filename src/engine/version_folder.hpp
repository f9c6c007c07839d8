// The name of an installed version's folder in `versions`: the SHA-256 text of the release
// document's payload as received, "-", and the creation time in nanoseconds as lower-case hex. And
// the one rename that turns a finished work folder into such a version folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/messages.hpp"
#include "util/error.hpp"

namespace zelku::engine {

std::string version_folder_name(std::string_view payload, std::uint64_t unix_nanoseconds);

// The current system time in nanoseconds since 1970; an error for a clock set before 1970.
Result<std::uint64_t> unix_time_nanoseconds();

// Renames the work folder to `target` after checking `target` for symbolic links. Never replaces an
// existing entry, not even an empty folder: kFinishFailed over the system error, and the work
// folder stays where it was.
Status move_into_versions(const std::filesystem::path& work, const std::filesystem::path& target);

}  // namespace zelku::engine
