// AssetTable: the page's files compiled into the program, each one Brotli stream under its URL
// path, with the script hashes the content security policy needs. Read only; any thread.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelku {

struct AssetEntry {
  std::string_view path;        // "/index.html", "/assets/index-<hash>.js", ...
  std::string_view compressed;  // the whole file as one Brotli stream
};

// "'sha256-<base64>'" of each script the page runs.
using ScriptHashList = std::vector<std::string>;
// Per HTML page, the hashes of its inline scripts.
using InlineScriptHashes = std::map<std::string, std::vector<std::string>, std::less<>>;

class AssetTable {
 public:
  // `files` must be sorted by path and outlive the table (the compiled-in data lives forever).
  AssetTable(std::span<const AssetEntry> files, ScriptHashList script_hashes,
             InlineScriptHashes inline_hashes);

  // The file's uncompressed bytes for an exact path (leading "/", case significant); nothing for
  // an unknown path or a stream that does not decode in full.
  std::optional<std::string> get(std::string_view path) const;
  std::vector<std::string_view> paths() const;
  const ScriptHashList& script_hashes() const { return script_hashes_; }
  // The inline-script hashes of one HTML page; empty for any other path.
  std::vector<std::string> inline_hashes(std::string_view html_path) const;

 private:
  std::span<const AssetEntry> files_;
  ScriptHashList script_hashes_;
  InlineScriptHashes inline_hashes_;
};

// One Brotli stream decoded in full; nothing for a damaged or truncated stream or bytes after its
// end.
std::optional<std::string> brotli_decode(std::string_view stream);

// The table built from the page's production build (generated when the program is built).
AssetTable compiled_in_assets();

}  // namespace zelku
