// Fills the empty game folder of an install: every file of the release written chunk by chunk in
// manifest order from the download workers' deliveries, hashed while written, checked against its
// digest, flushed to the device and given its mode. Sends the "installing" progress events.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/launcher_state.hpp"
#include "engine/install_progress.hpp"
#include "engine/manifest.hpp"
#include "engine/messages.hpp"
#include "engine/reuse_index.hpp"
#include "engine/worker_shared.hpp"
#include "util/error.hpp"

namespace zelku::engine {

inline constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

// The arguments of the assembling loop; the counters are left at their final values.
struct AssemblyContext {
  std::uint64_t total = 0;  // the manifest's totalBytes
  const std::vector<GameFile>& files;
  const LauncherContext& context;
  std::filesystem::path game_dir;  // inside the work folder
  std::unordered_set<std::string> seen;
  std::chrono::steady_clock::time_point last_event;
  const EventSink& events;
  std::uint64_t completed = 0;
  std::atomic<std::uint64_t>& downloaded;  // WorkerShared's counter
  std::uint64_t reused = 0;
  const ReuseIndex& reuse_index;
};

// The release's distinct chunks (by sha256) in the order of their first occurrence. `seen` starts
// empty and holds every digest afterwards.
PendingList collect_pending_chunks(const std::vector<GameFile>& files,
                                   std::unordered_set<std::string>& seen);

// Runs min(shared.pending.size(), 8) download workers and writes every file. On success every file
// exists with verified content and its final mode. All workers are joined before it returns; a
// worker that ended by a fault fails the assembly.
Status assemble_game_files(WorkerShared& shared, AssemblyContext& assembly);

}  // namespace zelku::engine
