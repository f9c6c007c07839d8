// What the download workers of one install share with each other and with the assembler: the
// pending chunks, where installed chunks lie, and the downloaded-bytes counter. Also the unit a
// worker hands to the assembler.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/launcher_state.hpp"
#include "engine/chunk_queue.hpp"
#include "engine/manifest.hpp"
#include "engine/reuse_index.hpp"
#include "util/error.hpp"

namespace zelku::engine {

inline constexpr std::size_t MAX_DOWNLOAD_WORKERS = 8;

// The release's distinct chunks in the order of their first occurrence; each entry points into
// the manifest, which outlives the install's workers.
using PendingList = std::vector<const Chunk*>;

// One worker's answer for one pending index: the verified content (exactly `size` bytes) or the
// error that ends the assembly. `reused` is true when the content was not downloaded now.
struct ChunkDelivery {
  Result<std::string> content;
  bool reused = false;
};

using DeliveryQueue = ChunkQueue<ChunkDelivery>;

// Read-only while workers run, except the atomic counter.
struct WorkerShared {
  const LauncherContext& context;
  const PendingList& pending;
  const ReuseIndex& reuse_index;
  std::atomic<std::uint64_t> downloaded{0};
};

}  // namespace zelku::engine
