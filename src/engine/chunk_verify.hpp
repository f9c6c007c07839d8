// Turns the bytes of one chunk as served into its verified stored content: size and digest of the
// served bytes, bounded zstd decompression, size and digest of the result.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/manifest.hpp"
#include "util/error.hpp"

namespace zelku::engine {

// One read from a chunk's response body; the pause and stop flags are tested before each.
inline constexpr std::size_t CHUNK_READ_SIZE = 65'536;
// Largest zstd window accepted (2 MiB, the largest chunk).
inline constexpr int MAX_ZSTD_WINDOW_LOG = 21;

// `downloaded` is the chunk exactly as served. The result is exactly `chunk.size` bytes whose
// SHA-256 is `chunk.sha256`, or the reason it is not.
Result<std::string> verify_and_decompress_chunk(std::string_view downloaded, const Chunk& chunk);

}  // namespace zelku::engine
