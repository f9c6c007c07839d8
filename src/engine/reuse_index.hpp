// ReuseIndex: where each chunk of the installed versions lies on disk, so an install reads it
// from there instead of downloading it again. Built once per install, read-only afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "core/install_state.hpp"
#include "core/launcher_state.hpp"
#include "engine/manifest.hpp"

namespace zelku::engine {

struct ChunkLocation {
  std::filesystem::path path;  // an installed game file
  std::uint64_t offset = 0;    // of the chunk within that file
  std::uint64_t length = 0;    // the chunk's size
};

// Keyed by the chunk's sha256 text.
using ReuseIndex = std::unordered_map<std::string, ChunkLocation>;

// Adds every chunk of `manifest` not yet indexed, located in the files below `game_dir`. The
// first location found for a digest stays.
void index_installed_version(ReuseIndex& index, const std::filesystem::path& game_dir,
                             const Manifest& manifest);

// The current version first, then the previous one; a version whose stored manifest does not
// verify under the running configuration is left out silently.
ReuseIndex build_reuse_index(const LauncherContext& context, const InstallState& state);

}  // namespace zelku::engine
