// One DownloadWorker's job: for each of its pending indices, take the chunk from an installed
// version, else from the download cache, else download it (three attempts) and cache it, and hand
// the result to the assembler in index order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/launcher_state.hpp"
#include "engine/manifest.hpp"
#include "engine/messages.hpp"
#include "engine/pause_check.hpp"
#include "engine/reuse_index.hpp"
#include "engine/worker_shared.hpp"
#include "util/error.hpp"

namespace zelku::engine {

inline constexpr int CHUNK_ATTEMPTS = 3;
inline constexpr std::chrono::milliseconds RETRY_POLL_INTERVAL{50};

// Indices first, first + step, … below end. Ends after sending an error, when stop_requested is
// seen before an index, or when the assembler has gone away.
void chunk_worker(DeliveryQueue::Sender sender, const std::atomic<bool>& stop_requested,
                  WorkerShared& shared, std::size_t first, std::size_t end, std::size_t step);

// The chunk's bytes read from an installed file, when they are still there and still match.
// Never fails: any problem means nothing.
std::optional<std::string> reuse_installed_chunk(const Chunk& chunk, const ReuseIndex& index);

// The chunk's verified cache entry in <root>/downloads. An entry that does not verify is deleted.
Result<std::optional<std::string>> reuse_cached_chunk(const std::filesystem::path& root,
                                                      const Chunk& chunk);

}  // namespace zelku::engine
