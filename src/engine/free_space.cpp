/*
 * Works out the space an install needs from the manifest, asks the injected query what the library
 * volume offers, and compares the two, phrasing a shortfall in gigabytes.
 */
#include "engine/free_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <unordered_set>

#include "engine/messages.hpp"
#include "util/checked_add.hpp"
#include "util/sentence.hpp"

namespace zelku::engine {

Result<std::uint64_t> query_free_space(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return LauncherError::last_os();
  std::uint64_t bytes = 0;
  // An overflowing product is reported as UINT64_MAX, that is, as plenty of room rather than as an
  // error.
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(info.f_bavail),
                             static_cast<std::uint64_t>(info.f_frsize), &bytes))
    return UINT64_MAX;
  return bytes;
}

Result<std::uint64_t> install_space_needed(const Manifest& manifest) {
  const LauncherError too_large{std::string(kReleaseTooLargeToStage)};
  // Two files sharing one 10-byte chunk with totalBytes 20 need 20 + 10 + FREE_SPACE_MARGIN.
  std::uint64_t needed = manifest.totalBytes;
  std::unordered_set<std::string_view> counted;
  for (const GameFile& file : manifest.files) {
    for (const Chunk& chunk : file.chunks) {
      // The set holds views into the manifest's digests, which outlive this loop.
      if (!counted.insert(chunk.sha256).second) continue;
      if (!add_checked(needed, chunk.size)) return too_large;
    }
  }
  if (!add_checked(needed, FREE_SPACE_MARGIN)) return too_large;
  return needed;
}

std::string format_gigabytes(std::uint64_t bytes) {
  constexpr std::uint64_t tenth = 100'000'000;
  // Rounds half up: 20'050'000'000 gives 200 tenths with remainder 50'000'000, which reaches the
  // half, so 201 and "20.1".
  const std::uint64_t tenths = bytes / tenth + (bytes % tenth >= tenth / 2 ? 1 : 0);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

Status check_free_space(const std::filesystem::path& library, const Manifest& manifest,
                        const FreeSpaceQuery& query) {
  Result<std::uint64_t> needed = install_space_needed(manifest);
  if (!needed) return needed.error();
  Result<std::uint64_t> available = query(library);
  if (!available) return available.error();
  // Exactly the needed amount is enough.
  if (*available < *needed)
    return LauncherError(fill_in(kNotEnoughDiskSpace, {format_gigabytes(*needed)}));
  return {};
}

}  // namespace zelku::engine
