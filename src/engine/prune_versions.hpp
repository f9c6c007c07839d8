// Removes what the library no longer needs: version folders other than the recorded ones and,
// after a successful install, the download cache. Never fails; never runs under a running game.
#pragma once

#include <filesystem>

#include "core/install_state.hpp"

namespace zelku::engine {

void prune_versions(const std::filesystem::path& root, const InstallState& state,
                    bool remove_download_cache);

}  // namespace zelku::engine
