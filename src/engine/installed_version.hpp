// Proof that an installed version is exactly what its signed manifest describes, and the two
// helpers the install, the launch and the folder move share to find and read an installed version.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/launcher_state.hpp"
#include "engine/manifest.hpp"
#include "util/error.hpp"

namespace zelku::engine {

// Game files are hashed through one buffer of this size.
inline constexpr std::size_t VERIFY_READ_SIZE = 131'072;
// A stored manifest.json above MAX_RELEASE_RESPONSE bytes.

// Whether `name` can be a version folder: 64 to 110 characters of "0"-"9", "a"-"f" and "-" (the
// rule state.json's reader applies to recorded names).
bool is_version_folder_name(std::string_view name);

// <library>/versions/<name>/game after checking the name and the path for symbolic links. Whether
// the folder exists is not tested.
Result<std::filesystem::path> resolve_game_dir(const std::filesystem::path& library,
                                               std::string_view name);

// Reads versions/<name>/manifest.json (at most MAX_RELEASE_RESPONSE bytes, judged before reading)
// and checks it with the running launcher's key, game id, channel and platform.
Result<Manifest> load_stored_manifest(const LauncherContext& context, std::string_view name);

// Hashes every game file of the version and checks every link's stored target and that it stays
// inside the game folder. Reads only; stops with the pause error when the context's pause flag is
// set before a file. Extra files and file modes are not examined.
Status verify_installed_version(const LauncherContext& context, std::string_view name);

}  // namespace zelku::engine
