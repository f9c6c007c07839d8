/*
 * Fetches one chunk with resume. The partial file's length sets the starting offset and a Range
 * request asks for the rest; the response status then decides whether the body is appended to the
 * file or replaces it. The body is streamed in fixed-size reads and held to the declared download
 * size, then the whole file is read back and verified. A file that fails verification is deleted,
 * so the next attempt starts from zero. Pause and stop are checked between reads and also feed the
 * HTTP client's cancel check.
 */
#include "engine/chunk_fetch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "engine/chunk_verify.hpp"
#include "engine/messages.hpp"
#include "engine/pause_check.hpp"
#include "engine/release_fetch.hpp"
#include "net/http_client.hpp"
#include "platform/path_guard.hpp"
#include "platform/read_all.hpp"
#include "platform/unique_fd.hpp"
#include "platform/write_all.hpp"

namespace zelku::engine {
namespace {

// lstat does not follow a link; any failure, a missing file included, counts as 0 bytes, so the
// download starts from the beginning.
std::uint64_t partial_length(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return LauncherError::last_os();
  return read_to_end(fd.get(), SIZE_MAX - 1);
}

Status remove_file(const std::filesystem::path& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return LauncherError::last_os();
  return {};
}

// Example: offset 100 and size 1000 give "bytes 100-999/1000".
std::string expected_content_range(std::uint64_t offset, std::uint64_t download_size) {
  return "bytes " + std::to_string(offset) + "-" + std::to_string(download_size - 1) + "/" +
         std::to_string(download_size);
}

// Byte for byte: no blanks, signs, leading zeros or "*" total are tolerated.
bool is_valid_content_range(const std::optional<std::string>& value, std::uint64_t offset,
                            std::uint64_t download_size) {
  return value && *value == expected_content_range(offset, download_size);
}

// The response's status decides where the body starts: the resume offset, or 0.
Result<std::uint64_t> body_offset(const HttpResponse& response, std::uint64_t offset,
                                  const Chunk& chunk) {
  // 206 means the server honoured the range; the header must describe exactly the rest of the
  // chunk.
  if (response.status() == 206) {
    if (!is_valid_content_range(response.header("Content-Range"), offset, chunk.downloadSize))
      return LauncherError(std::string(kInvalidDownloadRange));
    return offset;
  }
  // 200 carries the whole body whether or not a range was asked for, so writing restarts at 0.
  if (response.status() == 200) return std::uint64_t{0};
  return LauncherError(std::string(kUnexpectedDownloadResponse));
}

// Receives the body into the open partial file, which already holds `offset` bytes.
Status receive_body(HttpResponse& response, int fd, std::uint64_t offset, const Chunk& chunk,
                    const LauncherContext& context, const std::atomic<bool>& stop_requested,
                    const CancelCheck& interrupted, std::atomic<std::uint64_t>& downloaded) {
  std::array<char, CHUNK_READ_SIZE> buffer;
  // Counting from `offset` lets the size check cover the bytes already in the file.
  std::uint64_t total = offset;
  while (true) {
    if (Status go = check_paused_or_stopped(context, stop_requested); !go) return go.error();
    Result<std::size_t> got = response.read(buffer, interrupted);
    if (!got) {
      // A read cut short by pause or stop reports that, not the I/O error it caused.
      if (Status go = check_paused_or_stopped(context, stop_requested); !go) return go.error();
      return got.error();
    }
    if (*got == 0) break;
    downloaded.fetch_add(*got);
    total += *got;
    // Checked before writing, so the file never grows past downloadSize: with size 1000, offset
    // 990 and a 64-byte read, total is 1054 and nothing is written.
    if (total > chunk.downloadSize) return LauncherError(std::string(kOversizedChunk));
    if (Status wrote = write_all(fd, std::string_view(buffer.data(), *got)); !wrote) return wrote;
  }
  // A short body is an error, but the bytes stay in the file for the next resume.
  if (total != chunk.downloadSize) return LauncherError(std::string(kDownloadEndedEarly));
  return {};
}

}  // namespace

Result<std::string> fetch_chunk(const LauncherContext& context, const Chunk& chunk,
                                const std::filesystem::path& partial_path,
                                const std::atomic<bool>& stop_requested,
                                std::atomic<std::uint64_t>& downloaded) {
  if (Status guarded = ensure_no_symlink(partial_path); !guarded) return guarded.error();

  std::uint64_t offset = partial_length(partial_path);
  if (offset == chunk.downloadSize) {
    // Everything was received before: no request at all when it verifies.
    Result<std::string> bytes = read_whole_file(partial_path);
    if (!bytes) return bytes.error();
    // A complete file that fails verification falls through to the branch below, which deletes it.
    if (Result<std::string> content = verify_and_decompress_chunk(*bytes, chunk)) return content;
  }
  // A file longer than the chunk, or complete but bad, is discarded and fetched from 0.
  if (offset >= chunk.downloadSize) {
    if (Status removed = remove_file(partial_path); !removed) return removed.error();
    offset = 0;
  }

  Result<std::string> url = release_url(context, "chunks/" + chunk.downloadSha256);
  if (!url) return url.error();

  // Identity encoding keeps the body byte for byte as served, which the range offsets and the
  // download digest both assume.
  HttpRequest request{*url, {{"Accept-Encoding", "identity"}}};
  if (offset > 0) request.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
  // Also ends a wait on a stalled server, so a pause is honoured without waiting for a time-out.
  const CancelCheck interrupted = [&] { return context.paused->load() || stop_requested.load(); };
  Result<HttpResponse> response = context.http_client->send(request, interrupted);
  if (!response) {
    if (Status go = check_paused_or_stopped(context, stop_requested); !go) return go.error();
    return response.error();
  }
  if (Status refused = response->error_for_status(); !refused) return refused.error();
  Result<std::uint64_t> start = body_offset(*response, offset, chunk);
  if (!start) return start.error();
  offset = *start;

  // O_TRUNC when the server sent the whole body, so old partial bytes are not kept in front of it.
  const int append_or_truncate = offset > 0 ? O_APPEND : O_TRUNC;
  UniqueFd fd(::open(partial_path.c_str(),
                     O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | append_or_truncate, 0666));
  if (!fd) return LauncherError::last_os();
  Status received = receive_body(*response, fd.get(), offset, chunk, context, stop_requested,
                                 interrupted, downloaded);
  if (!received) return received.error();  // the partial file keeps every byte written
  // Closing explicitly turns a failed close into an error before the file is read back.
  if (::close(fd.release()) != 0) return LauncherError::last_os();

  // Reads the whole file, earlier partial bytes included, since the digest covers all of them.
  Result<std::string> bytes = read_whole_file(partial_path);
  if (!bytes) return bytes.error();
  Result<std::string> content = verify_and_decompress_chunk(*bytes, chunk);
  if (!content) {
    // Deleted so a retry does not resume on top of bad bytes; on success the file is left in
    // place.
    if (Status removed = remove_file(partial_path); !removed) return removed.error();
  }
  return content;
}

}  // namespace zelku::engine
