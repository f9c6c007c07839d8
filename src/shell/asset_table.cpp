/*
 * Finds compiled-in files by binary search over the sorted span and decodes the file on every get,
 * so no decoded copy is kept. brotli_decode drives the streaming decoder with an output buffer
 * that grows until the whole stream fits.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace zelku {

AssetTable::AssetTable(std::span<const AssetEntry> files, ScriptHashList script_hashes,
                       InlineScriptHashes inline_hashes)
    : files_(files),
      script_hashes_(std::move(script_hashes)),
      inline_hashes_(std::move(inline_hashes)) {}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  // lower_bound needs files_ sorted by path; it gives the first entry not less than path.
  auto found = std::lower_bound(
      files_.begin(), files_.end(), path,
      [](const AssetEntry& entry, std::string_view wanted) { return entry.path < wanted; });
  // The exact comparison rejects a near miss such as "/index" when only "/index.html" exists.
  if (found == files_.end() || found->path != path) return std::nullopt;
  return brotli_decode(found->compressed);
}

std::vector<std::string_view> AssetTable::paths() const {
  std::vector<std::string_view> out;
  for (const AssetEntry& entry : files_) out.push_back(entry.path);
  return out;
}

std::vector<std::string> AssetTable::inline_hashes(std::string_view html_path) const {
  auto found = inline_hashes_.find(html_path);
  // Returns a copy of the stored list.
  return found == inline_hashes_.end() ? std::vector<std::string>{} : found->second;
}

std::optional<std::string> brotli_decode(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  // The first buffer is as large as the input but at least 64 bytes, so a 10-byte stream starts
  // with 64.
  std::string out(std::max<std::size_t>(stream.size(), 64), '\0');
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t available_in = stream.size();
  std::size_t produced = 0;
  for (;;) {
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + produced;
    std::size_t available_out = out.size() - produced;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // produced counts every byte written so far, across all passes of the loop.
    produced = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes left over after the end of the stream make the whole decode fail.
      if (available_in != 0) return std::nullopt;
      out.resize(produced);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      // Doubling the buffer is safe: next_out is rebuilt from produced, so the decoder resumes
      // where it stopped.
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // an error, or the input ended before the stream did
  }
}

}  // namespace zelku
