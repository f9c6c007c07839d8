#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/chunk_verify.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

// Random bytes from a fixed seed, with runs so they compress.
std::string sample_bytes(std::size_t length, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::string bytes;
  bytes.reserve(length);
  while (bytes.size() < length) {
    const char value = static_cast<char>(random() & 0xff);
    bytes.append(std::min<std::size_t>(1 + random() % 9, length - bytes.size()), value);
  }
  return bytes;
}

// One zstd frame of `content`. When `declare_size` is false the frame header names no content
// size, so the decoder must honour the window size the header declares.
std::string compress(const std::string& content, int window_log, bool declare_size = true) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, window_log);
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, declare_size ? 1 : 0);
  std::string frame(ZSTD_compressBound(content.size()) + 64, '\0');
  ZSTD_outBuffer out{frame.data(), frame.size(), 0};
  ZSTD_inBuffer in{content.data(), content.size(), 0};
  // Feeding with "continue" first keeps the compressor from shrinking the window to the input.
  ZSTD_EndDirective first = declare_size ? ZSTD_e_end : ZSTD_e_continue;
  if (!declare_size) {
    if (ZSTD_isError(ZSTD_compressStream2(context, &out, &in, first)))
      throw std::runtime_error("compress");
  }
  std::size_t remaining = 0;
  do {
    remaining = ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
    if (ZSTD_isError(remaining)) throw std::runtime_error("compress");
  } while (remaining != 0);
  ZSTD_freeCCtx(context);
  frame.resize(out.pos);
  return frame;
}

// One zstd frame written by hand: it names its content size (`length` copies of `byte`, held in
// run-length blocks) and asks for the window that `window_descriptor` encodes (window log = 10 +
// the high five bits; the low three bits add eighths).
std::string frame_with_window(char byte, std::size_t length, unsigned char window_descriptor) {
  std::string frame("\x28\xB5\x2F\xFD", 4);
  frame += static_cast<char>(0x80);  // a four-byte content size, a window descriptor, no checksum
  frame += static_cast<char>(window_descriptor);
  for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((length >> shift) & 0xff);
  for (std::size_t at = 0; at < length;) {
    const std::size_t run = std::min<std::size_t>(length - at, 131'072);
    at += run;
    const std::uint32_t block = static_cast<std::uint32_t>(run << 3) | (1u << 1) |
                                (at == length ? 1u : 0u);  // a run-length block
    for (int shift = 0; shift < 24; shift += 8) frame += static_cast<char>((block >> shift) & 0xff);
    frame += byte;
  }
  return frame;
}

Chunk raw_chunk(const std::string& content) {
  return {sha256_hex(content), content.size(), ChunkEncoding::raw, sha256_hex(content),
          content.size()};
}

Chunk zstd_chunk(const std::string& content, const std::string& frame) {
  return {sha256_hex(content), content.size(), ChunkEncoding::zstd, sha256_hex(frame),
          frame.size()};
}

std::string failure(std::string_view bytes, const Chunk& chunk) {
  Result<std::string> result = verify_and_decompress_chunk(bytes, chunk);
  return result ? std::string("success") : result.error().render();
}

TEST(ChunkVerify, RawChunkIsReturnedUnchanged) {
  const std::string content = sample_bytes(100'000);
  Result<std::string> result = verify_and_decompress_chunk(content, raw_chunk(content));
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(*result, content);
}

TEST(ChunkVerify, ZstdChunkAtTheLargestWindowIsDecompressed) {
  const std::string content = sample_bytes(2'097'152);
  const std::string frame = compress(content, MAX_ZSTD_WINDOW_LOG, false);
  Result<std::string> result = verify_and_decompress_chunk(frame, zstd_chunk(content, frame));
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(*result, content);
}

TEST(ChunkVerify, SeveralFramesFormOneChunk) {
  const std::string first = sample_bytes(40'000, 1);
  const std::string second = sample_bytes(30'000, 2);
  const std::string frames = compress(first, 18) + compress(second, 18);
  Result<std::string> result =
      verify_and_decompress_chunk(frames, zstd_chunk(first + second, frames));
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(*result, first + second);
}

TEST(ChunkVerify, WindowLargerThanTwoMebibytesIsRefused) {
  // Small content, but each frame asks the decoder for more than a 2 MiB window. A frame that
  // names its content size is decoded in one pass when it fits, which skips the decoder's own
  // window limit, so those cases matter most.
  const std::string content = sample_bytes(300'000);
  const std::string runs(300'000, 'q');
  const std::string first = sample_bytes(1000, 3);
  struct Case {
    const char* name;
    std::string frames;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"4 MiB window, no content size", compress(content, 22, false), content},
      {"4 MiB window, content size named", frame_with_window('q', runs.size(), 0x60), runs},
      {"2.25 MiB window, content size named", frame_with_window('q', runs.size(), 0x59), runs},
      {"second frame asks for 4 MiB",
       compress(first, 18) + frame_with_window('q', runs.size(), 0x60), first + runs},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(c.frames, zstd_chunk(c.content, c.frames)),
              "Compressed game data is invalid or exceeds its declared size.: "
              "Frame requires too much memory for decoding")
        << c.name;
  }

  // Exactly 2 MiB is allowed.
  const std::string largest = frame_with_window('q', runs.size(), 0x58);
  Result<std::string> result = verify_and_decompress_chunk(largest, zstd_chunk(runs, largest));
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(*result, runs);
}

TEST(ChunkVerify, DecompressedLengthMustEqualTheDeclaredSize) {
  const std::string content = sample_bytes(50'000);
  const std::string frame = compress(content, 20);

  Chunk shorter = zstd_chunk(content, frame);
  shorter.size = content.size() - 1;  // the frame gives one byte more
  EXPECT_EQ(failure(frame, shorter),
            "Compressed game data is invalid or exceeds its declared size.: "
            "Destination buffer is too small");

  Chunk longer = zstd_chunk(content, frame);
  longer.size = content.size() + 1;  // the frame gives one byte less
  EXPECT_EQ(failure(frame, longer), "Decompressed chunk has an invalid size.");
}

TEST(ChunkVerify, Refusals) {
  const std::string content = sample_bytes(20'000);
  const std::string frame = compress(content, 20);
  const Chunk good = zstd_chunk(content, frame);

  std::string flipped = frame;
  flipped[flipped.size() / 2] ^= 0x01;
  Chunk flipped_chunk = zstd_chunk(content, flipped);

  Chunk wrong_content_digest = good;
  wrong_content_digest.sha256 = sha256_hex("other");

  Chunk bad_metadata = good;
  bad_metadata.downloadSize = content.size() + 1;  // served form larger than stored form

  struct Case {
    const char* name;
    std::string bytes;
    Chunk chunk;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"one byte short", frame.substr(1), good, "Downloaded data failed checksum verification."},
      {"one byte changed", flipped, good, "Downloaded data failed checksum verification."},
      {"content digest differs", frame, wrong_content_digest,
       "Decompressed game data failed checksum verification."},
      {"raw bytes differ", content.substr(1) + "x", raw_chunk(content),
       "Downloaded data failed checksum verification."},
      {"invalid metadata", frame, bad_metadata, "Invalid release chunk size or checksum."},
      {"truncated frame served as declared", frame.substr(0, frame.size() - 3),
       zstd_chunk(content, frame.substr(0, frame.size() - 3)),
       "Compressed game data is invalid or exceeds its declared size.: Src size is incorrect"},
      {"not zstd at all", content.substr(0, 1000), zstd_chunk(content, content.substr(0, 1000)),
       "Compressed game data is invalid or exceeds its declared size.: Unknown frame descriptor"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.bytes, c.chunk), c.text) << c.name;

  // A frame changed in its body is caught by zstd's own check or by the content digest.
  EXPECT_NE(failure(flipped, flipped_chunk), "success");
}

}  // namespace
}  // namespace zelku::engine
