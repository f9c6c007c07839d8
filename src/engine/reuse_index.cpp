/*
 * Builds a map from chunk digest to the file, offset and length where that chunk already lies in
 * an installed version. Offsets are running sums of chunk sizes in manifest order.
 */
#include "engine/reuse_index.hpp"

#include "engine/installed_version.hpp"

namespace zelku::engine {

void index_installed_version(ReuseIndex& index, const std::filesystem::path& game_dir,
                             const Manifest& manifest) {
  for (const GameFile& file : manifest.files) {
    const std::filesystem::path file_path = game_dir / file.path;
    // Running sum of the sizes before each chunk: chunks of 4 and 6 bytes sit at offsets 0 and 4.
    std::uint64_t offset = 0;
    for (const Chunk& chunk : file.chunks) {
      index.try_emplace(chunk.sha256, ChunkLocation{file_path, offset, chunk.size});
      offset += chunk.size;
    }
  }
}

ReuseIndex build_reuse_index(const LauncherContext& context, const InstallState& state) {
  ReuseIndex index;
  // The current version is indexed before the previous one, so a digest present in both keeps the
  // current version's location.
  for (const std::optional<Installed>* installed : {&state.current, &state.previous}) {
    if (!installed->has_value()) continue;
    const std::string& name = (*installed)->directory;
    Result<Manifest> manifest = load_stored_manifest(context, name);
    // A version whose manifest or folder cannot be resolved is skipped and adds nothing.
    if (!manifest) continue;
    Result<std::filesystem::path> game_dir = resolve_game_dir(context.root, name);
    if (!game_dir) continue;
    index_installed_version(index, *game_dir, *manifest);
  }
  return index;
}

}  // namespace zelku::engine
