/*
 * Supplies pending chunks' content to the assembler through the delivery queue. Content comes
 * first from a byte range of an installed file found through the reuse index, then from a verified
 * cache entry in downloads, and otherwise from a download with retries whose verified content is
 * stored as a cache entry. Deliveries are flagged true when reused and false when downloaded. A
 * worker handles indices first, first+step and so on below end, so several workers can share the
 * list by stride; it stops after sending a failure, on stop, or once the receiver is gone.
 */
#include "engine/chunk_worker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/library_layout.hpp"
#include "engine/chunk_fetch.hpp"
#include "platform/path_guard.hpp"
#include "platform/read_all.hpp"
#include "platform/temp_entry.hpp"
#include "platform/unique_fd.hpp"
#include "platform/write_all.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

// Reads exactly `length` bytes at `offset`; nothing on any error or a short file.
std::optional<std::string> read_exactly(int fd, std::uint64_t offset, std::uint64_t length) {
  std::string bytes(length, '\0');
  Result<std::size_t> got = read_fully(fd, bytes, offset);
  // A failed or short read means the file no longer matches the index, and the chunk is simply not
  // reused.
  if (!got || *got != length) return std::nullopt;
  return bytes;
}

// A file that shrank since its length was read comes back short: the digest check refuses it.
Result<std::string> read_whole(int fd, std::uint64_t length) {
  std::string bytes(length, '\0');
  Result<std::size_t> got = read_fully(fd, bytes, 0);
  if (!got) return got.error();
  // Trimmed to what was actually read.
  bytes.resize(*got);
  return bytes;
}

// The chunk becomes a cache entry through a temporary file renamed over it. Not flushed: a lost
// entry is simply downloaded again, and every entry is verified before it is used.
Status store_cache_entry(const std::filesystem::path& cache_folder,
                         const std::filesystem::path& entry, const std::string& content) {
  if (Status guard = ensure_no_symlink(entry); !guard) return guard;
  // The temporary file sits in the cache folder itself, so the rename stays inside one folder.
  Result<TempFile> temp = TempFile::create(cache_folder, TEMP_FILE_PREFIX, 0600);
  if (!temp) return temp.error();
  // write_fully reports a code rather than a Status; 0 means every byte was written.
  if (const int code = write_fully(temp->fd(), content); code != 0) return temp->error(code);
  // rename replaces any existing entry in one step; keep() runs only after it succeeds.
  if (::rename(temp->path().c_str(), entry.c_str()) != 0) return LauncherError::last_os();
  temp->keep();
  return {};
}

// An uncompressed chunk's partial file holds exactly the content just verified: it becomes the
// cache entry by one rename instead of a second copy of the same bytes. The entry gets the mode a
// freshly written one would have.
Status promote_partial_file(const std::filesystem::path& partial,
                            const std::filesystem::path& entry) {
  if (Status guard = ensure_no_symlink(entry); !guard) return guard;
  UniqueFd fd(::open(partial.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  // 0600 matches the mode of a temporary file made by store_cache_entry.
  if (!fd || ::fchmod(fd.get(), 0600) != 0) return LauncherError::last_os();
  if (::rename(partial.c_str(), entry.c_str()) != 0) return LauncherError::last_os();
  return {};
}

// Waits `polls` steps of RETRY_POLL_INTERVAL, asking after each whether to give up.
Status wait_before_attempt(const LauncherContext& context, const std::atomic<bool>& stop_requested,
                           int polls) {
  // Checked before sleeping, so attempt 0, which waits zero polls, still honours pause and stop.
  if (Status now = check_paused_or_stopped(context, stop_requested); !now) return now;
  for (int poll = 0; poll < polls; ++poll) {
    std::this_thread::sleep_for(RETRY_POLL_INTERVAL);
    if (Status now = check_paused_or_stopped(context, stop_requested); !now) return now;
  }
  return {};
}

ChunkDelivery download_chunk(const Chunk& chunk, const std::atomic<bool>& stop_requested,
                             WorkerShared& shared) {
  const LauncherContext& context = shared.context;
  const std::filesystem::path cache_folder = context.root / DOWNLOADS_FOLDER;
  const std::filesystem::path partial = cache_folder / (chunk.downloadSha256 + ".part");
  if (Status guard = ensure_no_symlink(partial); !guard) return {guard.error()};

  std::optional<LauncherError> last_error;
  for (int attempt = 0; attempt < CHUNK_ATTEMPTS; ++attempt) {
    // The wait grows linearly: attempt 0 waits none, attempt 1 waits 3 polls, attempt 2 waits 6.
    if (Status go = wait_before_attempt(context, stop_requested, 3 * attempt); !go)
      return {go.error()};
    // Each retry resumes from whatever the partial file kept from the previous one.
    Result<std::string> content =
        fetch_chunk(context, chunk, partial, stop_requested, shared.downloaded);
    if (content) {
      const std::filesystem::path entry = cache_folder / chunk.sha256;
      // A raw chunk's partial file holds exactly the verified content, so it is renamed instead of
      // copied.
      if (chunk.encoding == ChunkEncoding::raw) {
        if (Status stored = promote_partial_file(partial, entry); !stored) return {stored.error()};
        return {std::move(content), false};
      }
      if (Status stored = store_cache_entry(cache_folder, entry, *content); !stored)
        return {stored.error()};
      ::unlink(partial.c_str());
      return {std::move(content), false};
    }
    // Only the latest failure is kept; it becomes the cause of the final error.
    last_error = content.error();
    // Pause or stop ends the retries at once instead of after the back-off.
    if (Status go = check_paused_or_stopped(context, stop_requested); !go) return {go.error()};
  }
  return {LauncherError(std::string(kDownloadFailed), *last_error)};
}

ChunkDelivery obtain_chunk(const Chunk& chunk, const std::atomic<bool>& stop_requested,
                           WorkerShared& shared) {
  // Installed files are tried first; every failure there quietly falls back to the cache.
  if (std::optional<std::string> installed = reuse_installed_chunk(chunk, shared.reuse_index))
    return {std::move(*installed), true};
  Result<std::optional<std::string>> cached = reuse_cached_chunk(shared.context.root, chunk);
  // A real I/O error from the cache is returned instead of downloading.
  if (!cached) return {cached.error()};
  if (cached->has_value()) return {std::move(**cached), true};
  return download_chunk(chunk, stop_requested, shared);
}

}  // namespace

std::optional<std::string> reuse_installed_chunk(const Chunk& chunk, const ReuseIndex& index) {
  // The index is keyed by content digest, so any installed file holding the same bytes can serve.
  const auto found = index.find(chunk.sha256);
  if (found == index.end()) return std::nullopt;
  const ChunkLocation& location = found->second;
  // An entry whose length differs cannot hold this chunk.
  if (location.length != chunk.size) return std::nullopt;
  if (!ensure_no_symlink(location.path)) return std::nullopt;
  UniqueFd fd(::open(location.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  std::optional<std::string> bytes = read_exactly(fd.get(), location.offset, location.length);
  // Re-hashed because the installed file may have changed since it was indexed.
  if (!bytes || sha256_hex(*bytes) != chunk.sha256) return std::nullopt;
  return bytes;
}

Result<std::optional<std::string>> reuse_cached_chunk(const std::filesystem::path& root,
                                                      const Chunk& chunk) {
  const std::filesystem::path entry = root / DOWNLOADS_FOLDER / chunk.sha256;
  if (Status guard = ensure_no_symlink(entry); !guard) return guard.error();
  struct stat info {};
  // ENOENT or ENOTDIR means there is no entry, not an error.
  if (::stat(entry.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return LauncherError::last_os();
  }
  if (static_cast<std::uint64_t>(info.st_size) == chunk.size) {
    UniqueFd fd(::open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return LauncherError::last_os();
    Result<std::string> bytes = read_whole(fd.get(), chunk.size);
    if (!bytes) return bytes.error();
    if (sha256_hex(*bytes) == chunk.sha256) return std::optional<std::string>(std::move(*bytes));
  }
  // Reached when the size or digest is wrong: the entry is deleted so a fresh one can replace it,
  // and a failed unlink is an error.
  if (::unlink(entry.c_str()) != 0) return LauncherError::last_os();
  return std::optional<std::string>();
}

void chunk_worker(DeliveryQueue::Sender sender, const std::atomic<bool>& stop_requested,
                  WorkerShared& shared, std::size_t first, std::size_t end, std::size_t step) {
  for (std::size_t index = first; index < end; index += step) {
    if (stop_requested.load()) return;
    // Placeholder only, replaced in both branches below.
    ChunkDelivery delivery{LauncherError(std::string(kDownloadStopped))};
    if (Status go = check_paused_or_stopped(shared.context, stop_requested); !go) {
      delivery = ChunkDelivery{go.error()};
    } else {
      delivery = obtain_chunk(*shared.pending[index], stop_requested, shared);
    }
    // Read before the move, since the delivery is gone after send.
    const bool failed = !delivery.content.ok();
    // A false send means the receiver has gone away, so no further chunk is worth obtaining.
    if (!sender.send(std::move(delivery))) return;
    // After a failure has been sent, this worker takes on no more chunks.
    if (failed) return;
  }
}

}  // namespace zelku::engine
