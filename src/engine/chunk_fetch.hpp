// Downloads one chunk from the release server into its partial file in `downloads`, resuming an
// earlier partial download with a range request, and returns the chunk's verified content.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/launcher_state.hpp"
#include "engine/manifest.hpp"
#include "engine/messages.hpp"
#include "util/error.hpp"

namespace zelku::engine {

// `partial_path` is downloads/<downloadSha256>.part. A complete partial file is verified without
// any request; a shorter one is continued from its length. Every body byte received is added to
// `downloaded`. A pause (the context's flag) or `stop_requested` ends the download before the next
// read and also interrupts a read that is waiting on a stalled server; the partial file keeps what
// was received. On success the partial file is left for the caller to delete once the content is
// stored.
Result<std::string> fetch_chunk(const LauncherContext& context, const Chunk& chunk,
                                const std::filesystem::path& partial_path,
                                const std::atomic<bool>& stop_requested,
                                std::atomic<std::uint64_t>& downloaded);

}  // namespace zelku::engine
