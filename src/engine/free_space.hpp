// The free-space check made before an install writes anything: the whole need is known up front.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/manifest.hpp"
#include "util/error.hpp"

namespace zelku::engine {

// Headroom kept on the volume beyond what the install itself writes.
inline constexpr std::uint64_t FREE_SPACE_MARGIN = 134'217'728;

// Bytes available to an unprivileged user on the volume that holds the given folder.
using FreeSpaceQuery = std::function<Result<std::uint64_t>(const std::filesystem::path&)>;

// statvfs: available blocks for unprivileged users times the fragment size.
Result<std::uint64_t> query_free_space(const std::filesystem::path& folder);

// The new version's bytes plus one cached copy of every distinct chunk, plus FREE_SPACE_MARGIN.
// "Release too large." when the sum does not fit 64 bits.
Result<std::uint64_t> install_space_needed(const Manifest& manifest);

// Decimal gigabytes with one digit after the point, rounded to the nearest tenth ("20.1").
std::string format_gigabytes(std::uint64_t bytes);

// Refuses the install when the volume of `library` has less than the need.
Status check_free_space(const std::filesystem::path& library, const Manifest& manifest,
                        const FreeSpaceQuery& query);

}  // namespace zelku::engine
