#include "engine/file_assembly.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "engine/chunk_fetch.hpp"
#include "engine/chunk_worker.hpp"
#include "engine/download_workers.hpp"
#include "engine/flush_workers.hpp"
#include "engine/messages.hpp"
#include "engine/pause_check.hpp"
#include "platform/durable_write.hpp"
#include "platform/unique_fd.hpp"
#include "platform/write_all.hpp"
#include "util/sentence.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

using Clock = std::chrono::steady_clock;

// Stops and joins the workers on every exit of the assembly, unwinding included.
class WorkerStopGuard {
 public:
  explicit WorkerStopGuard(DownloadWorkers& workers) : workers_(workers) {}
  ~WorkerStopGuard() { (void)workers_.stop_and_join(); }
  WorkerStopGuard(const WorkerStopGuard&) = delete;
  WorkerStopGuard& operator=(const WorkerStopGuard&) = delete;

  // Stops now; the fault of a worker that crashed, if any.
  Status stop() { return workers_.stop_and_join(); }

 private:
  DownloadWorkers& workers_;
};

void send_installing_event(AssemblyContext& assembly, const GameFile& file) {
  // Progress is best effort: a page that cannot be reached does not stop the install.
  (void)emit_install_progress(
      assembly.events, InstallProgress{std::string(PHASE_INSTALLING), assembly.completed,
                                       assembly.total, assembly.downloaded.load(), assembly.reused,
                                       fill_in(kPreparingFile, {file.path})});
  assembly.last_event = Clock::now();
}

bool event_due(const AssemblyContext& assembly) {
  return Clock::now() - assembly.last_event >= PROGRESS_INTERVAL;
}

// Waits for pending index k in steps of PROGRESS_INTERVAL, keeping the page informed and the pause
// flag watched while a slow chunk arrives.
Result<ChunkDelivery> await_delivery(DownloadWorkers& workers, std::size_t k,
                                     AssemblyContext& assembly, const GameFile& file) {
  DeliveryQueue::Receiver& queue = workers.queue(k % workers.count());
  while (true) {
    if (event_due(assembly)) send_installing_event(assembly, file);
    std::optional<ChunkDelivery> delivery;
    switch (queue.receive_until(Clock::now() + PROGRESS_INTERVAL, delivery)) {
      case DeliveryQueue::Wait::delivered:
        return std::move(*delivery);
      case DeliveryQueue::Wait::disconnected:
        return LauncherError(std::string(kWorkerStoppedUnexpectedly));
      case DeliveryQueue::Wait::timed_out:
        if (Status go = check_not_paused(assembly.context); !go) return go.error();
        break;
    }
  }
}

// A later occurrence of a chunk: the assembler reads it back from where the first one came from.
Result<std::string> reread_repeated_chunk(const Chunk& chunk, AssemblyContext& assembly) {
  if (std::optional<std::string> installed = reuse_installed_chunk(chunk, assembly.reuse_index))
    return std::move(*installed);
  Result<std::optional<std::string>> cached = reuse_cached_chunk(assembly.context.root, chunk);
  if (!cached) return cached.error();
  if (!cached->has_value()) return LauncherError(std::string(kReusedChunkChanged));
  return std::move(**cached);
}

struct FileWriter {
  DownloadWorkers& workers;
  FlushWorkers& flushers;
  std::size_t pending_count;
  std::size_t next_pending = 0;  // k
  AssemblyContext& assembly;

  Result<std::string> next_chunk_content(const Chunk& chunk, const GameFile& file) {
    if (!assembly.seen.insert(chunk.sha256).second) {
      Result<std::string> content = reread_repeated_chunk(chunk, assembly);
      if (content) assembly.reused += chunk.size;
      return content;
    }
    if (next_pending >= pending_count) return LauncherError(std::string(kNoPendingChunk));
    if (Status go = check_not_paused(assembly.context); !go) return go.error();
    Result<ChunkDelivery> delivery = await_delivery(workers, next_pending, assembly, file);
    if (!delivery) return delivery.error();
    ++next_pending;
    if (!delivery->content) return delivery->content.error();
    if (delivery->reused) assembly.reused += chunk.size;
    return std::move(delivery->content);
  }

  Status write_file(const GameFile& file) {
    if (Status go = check_not_paused(assembly.context); !go) return go.error();
    const std::filesystem::path target = assembly.game_dir / file.path;
    if (Status made = create_dir_tree(target.parent_path()); !made) return made;
    UniqueFd fd(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) return LauncherError::last_os();
    Sha256 digest;
    for (const Chunk& chunk : file.chunks) {
      if (Status go = check_not_paused(assembly.context); !go) return go.error();
      Result<std::string> content = next_chunk_content(chunk, file);
      if (!content) return content.error();
      if (Status wrote = write_all(fd.get(), *content); !wrote) return wrote;
      digest.update(std::string_view(*content));
      const bool first_written = assembly.completed == 0;
      assembly.completed += chunk.size;
      if (first_written || assembly.completed == assembly.total || event_due(assembly))
        send_installing_event(assembly, file);
    }
    if (digest.finish_hex() != file.sha256)
      return LauncherError(fill_in(kFileVerificationFailed, {file.path}));
    // The mode is set before the flush, so the flush makes it durable along with the content.
    if (::fchmod(fd.get(), file.executable ? 0755 : 0644) != 0) return LauncherError::last_os();
    return flushers.submit(std::move(fd));
  }
};

}  // namespace

PendingList collect_pending_chunks(const std::vector<GameFile>& files,
                                   std::unordered_set<std::string>& seen) {
  PendingList pending;
  for (const GameFile& file : files) {
    for (const Chunk& chunk : file.chunks) {
      if (seen.insert(chunk.sha256).second) pending.push_back(&chunk);
    }
  }
  return pending;
}

Status assemble_game_files(WorkerShared& shared, AssemblyContext& assembly) {
  DownloadWorkers workers(shared);
  WorkerStopGuard guard(workers);
  if (Status started = workers.start(); !started) return started;

  FlushWorkers flushers;
  FileWriter writer{workers, flushers, shared.pending.size(), 0, assembly};
  Status written;
  for (const GameFile& file : assembly.files) {
    written = writer.write_file(file);
    if (!written) break;
  }
  // Every file is on the device before the assembly counts as done.
  if (written) written = flushers.finish();
  // A worker that crashed outweighs whatever the assembler saw of it.
  if (Status stopped = guard.stop(); !stopped) return stopped;
  return written;
}

}  // namespace zelku::engine
