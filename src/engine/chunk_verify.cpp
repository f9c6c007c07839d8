#include "engine/chunk_verify.hpp"

// ZSTD_getFrameHeader: the window a frame asks for, read before the frame is decoded.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <memory>
#include <optional>

#include "engine/messages.hpp"
#include "engine/release_validation.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

struct DCtxDeleter {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};
using DCtxPtr = std::unique_ptr<ZSTD_DCtx, DCtxDeleter>;

LauncherError zstd_error(std::size_t code) { return LauncherError(ZSTD_getErrorName(code)); }

LauncherError invalid_compressed_data(ZSTD_ErrorCode code) {
  return LauncherError(std::string(kInvalidCompressedData),
                       LauncherError(ZSTD_getErrorString(code)));
}

Result<DCtxPtr> make_bounded_context() {
  DCtxPtr context(ZSTD_createDCtx());
  if (!context) return LauncherError(ZSTD_getErrorString(ZSTD_error_memory_allocation));
  // A fresh context per chunk with no dictionary: nothing of one chunk can shape the next.
  if (std::size_t r = ZSTD_DCtx_loadDictionary(context.get(), nullptr, 0); ZSTD_isError(r))
    return zstd_error(r);
  if (std::size_t r =
          ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, MAX_ZSTD_WINDOW_LOG);
      ZSTD_isError(r))
    return zstd_error(r);
  return context;
}

// The decoder's window limit alone is not enough: one-shot decoding ignores it, and so does the
// streaming decoder whenever a frame that names its content size fits the output whole (it then
// decodes that frame in one pass). So each frame's declared window is judged here, as the frame
// is reached, in the decoder's own words. A header that cannot be read is left to the decoder.
std::optional<LauncherError> window_too_large(std::string_view frames) {
  ZSTD_frameHeader header{};
  const std::size_t r = ZSTD_getFrameHeader(&header, frames.data(), frames.size());
  if (ZSTD_isError(r) || r != 0 || header.frameType != ZSTD_frame) return std::nullopt;
  if (header.windowSize <= (std::uint64_t{1} << MAX_ZSTD_WINDOW_LOG)) return std::nullopt;
  return invalid_compressed_data(ZSTD_error_frameParameter_windowTooLarge);
}

// Decompresses every frame in `compressed`. The output is never allowed past `size` + 1 bytes,
// and that extra byte only proves the data is longer than declared.
Result<std::string> decompress_bounded(std::string_view compressed, std::uint64_t size) {
  Result<DCtxPtr> context = make_bounded_context();
  if (!context) return context.error();

  std::string content(size + 1, '\0');
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  ZSTD_outBuffer out{content.data(), content.size(), 0};
  bool at_frame_start = true;
  while (true) {
    if (at_frame_start) {
      if (auto refused = window_too_large(compressed.substr(in.pos))) return *refused;
      at_frame_start = false;
    }
    const std::size_t in_before = in.pos;
    const std::size_t out_before = out.pos;
    const std::size_t r = ZSTD_decompressStream(context->get(), &out, &in);
    if (ZSTD_isError(r)) return LauncherError(std::string(kInvalidCompressedData), zstd_error(r));
    if (out.pos > size) return invalid_compressed_data(ZSTD_error_dstSize_tooSmall);
    if (r == 0) {
      if (in.pos == in.size) break;  // every frame ended with the input
      at_frame_start = true;
    }
    if (in.pos == in.size && in.pos == in_before && out.pos == out_before)
      return invalid_compressed_data(ZSTD_error_srcSize_wrong);  // the last frame is cut short
  }
  content.resize(out.pos);
  return content;
}

}  // namespace

Result<std::string> verify_and_decompress_chunk(std::string_view downloaded, const Chunk& chunk) {
  if (Status valid = validate_chunk_metadata(chunk); !valid) return valid.error();

  if (downloaded.size() != chunk.downloadSize || sha256_hex(downloaded) != chunk.downloadSha256)
    return LauncherError(std::string(kDownloadChecksumFailed));

  std::string content;
  if (chunk.encoding == ChunkEncoding::zstd) {
    Result<std::string> decompressed = decompress_bounded(downloaded, chunk.size);
    if (!decompressed) return decompressed.error();
    if (decompressed->size() != chunk.size)
      return LauncherError(std::string(kDecompressedSizeInvalid));
    content = std::move(decompressed).value();
  } else {
    content.assign(downloaded);
  }

  if (sha256_hex(content) != chunk.sha256)
    return LauncherError(std::string(kDecompressedChecksumFailed));
  return content;
}

}  // namespace zelku::engine
