// The rules every release manifest must satisfy before anything of it is trusted: identity,
// metadata and limits, safe and non-colliding paths, consistent chunks, contained links and the
// launch entry. Each failure is one sentence without a cause; the first failing rule answers.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/launcher_config.hpp"
#include "engine/manifest.hpp"
#include "util/error.hpp"

namespace zelku::engine {

inline constexpr std::uint32_t MANIFEST_SCHEMA = 2;
inline constexpr std::size_t MAX_RELEASE_ENTRIES = 100'000;
inline constexpr std::uint64_t MAX_RELEASE_BYTES = 68'719'476'736;  // 2^36, "64 GB"
inline constexpr std::size_t MAX_GAME_PATH_BYTES = 220;
inline constexpr std::uint64_t MAX_CHUNK_SIZE = 2'097'152;
inline constexpr std::size_t MAX_VERSION_BYTES = 80;
inline constexpr std::size_t MAX_NOTES_BYTES = 100'000;

// Checks `manifest` against the launcher's release settings (id, channel, platforms) and the
// running PlatformKey.
Status validate_release(const Manifest& manifest, const ReleaseConfig& config,
                        std::string_view platform);

// One path inside the game folder: 1..220 bytes, NFC, "/"-separated components that are not
// empty, "." or "..", end in neither "." nor a space, hold no control or reserved character and
// are no reserved device name.
Status validate_game_path(std::string_view path);

// One chunk description: lower-case SHA-256 texts, sizes within limits, and a raw chunk served
// exactly as stored.
Status validate_chunk_metadata(const Chunk& chunk);

}  // namespace zelku::engine
