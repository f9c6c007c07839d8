// The signed release document (Envelope) and the release manifest it carries, with their strict
// JSON readers and the compact writer of the stored manifest.json.
//
// The readers enforce the JSON shape only: every field required, null never accepted, records
// also in array form, duplicate keys refused; unknown keys are skipped in an Envelope and refused
// everywhere else. Decoding and checking the signature live in release_signature.hpp, the rules on
// values in release_validation.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/json_cursor.hpp"

namespace zelku::engine {

// How the served bytes of a chunk become its stored bytes.
enum class ChunkEncoding {
  raw,   // served bytes are the stored bytes
  zstd,  // served bytes are one zstd frame that decompresses to the stored bytes
};

// Signed document: the release server's latest.json and each version's manifest.json.
struct Envelope {
  std::string payload;    // base64 text of the Manifest JSON bytes
  std::string signature;  // hexadecimal text of the 64-byte Ed25519 signature over those bytes

  friend bool operator==(const Envelope&, const Envelope&) = default;
};

struct Chunk {
  std::string sha256;      // of the stored (decoded) bytes; names the chunk in caches and versions
  std::uint64_t size = 0;  // stored length
  ChunkEncoding encoding = ChunkEncoding::raw;
  std::string downloadSha256;  // of the served bytes; names chunks/{downloadSha256} on the server
  std::uint64_t downloadSize = 0;  // served length

  friend bool operator==(const Chunk&, const Chunk&) = default;
};

struct GameFile {
  std::string path;  // inside the game folder, parts separated by "/"
  std::uint64_t size = 0;
  std::string sha256;         // of the whole file, 64 lowercase hexadecimal characters
  bool executable = false;    // true: mode 0755, false: 0644
  std::vector<Chunk> chunks;  // the file is the concatenation of their stored bytes, in order

  friend bool operator==(const GameFile&, const GameFile&) = default;
};

struct Link {
  std::string path;    // of the link inside the game folder
  std::string target;  // relative to the folder that holds the link

  friend bool operator==(const Link&, const Link&) = default;
};

struct Manifest {
  std::uint32_t schema = 0;
  std::string gameId;
  std::string platform;  // the PlatformKey the release is built for
  std::string channel;
  std::string version;         // shown to the user and recorded in state.json
  std::uint64_t sequence = 0;  // a later release has a higher number
  std::string notes;
  std::uint64_t totalBytes = 0;  // sum of the sizes of all files
  std::vector<GameFile> files;
  std::vector<std::string> directories;  // created also when empty
  std::vector<Link> links;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Reads one whole document (the release response or a stored manifest.json). A fault is the JSON
// reader's text with line and column; callers put their own sentence over it.
Result<Envelope> parse_envelope(std::string_view document);

// Reads the decoded payload bytes of an Envelope.
Result<Manifest> parse_manifest(std::string_view payload);

// Element readers, each reading one value where the cursor stands. The scalar readers are the JSON
// reader's own (json::read_u32, read_u64, read_string, read_bool).
Result<ChunkEncoding> parse_chunk_encoding(json::Reader& value);
Result<std::vector<std::string>> parse_directory_list(json::Reader& value);
Result<std::vector<GameFile>> parse_game_files(json::Reader& value);
Result<GameFile> parse_game_file(json::Reader& value);
Result<std::vector<Chunk>> parse_chunk_list(json::Reader& value);
Result<Chunk> parse_chunk(json::Reader& value);
Result<std::vector<Link>> parse_links(json::Reader& value);
Result<Link> parse_link(json::Reader& value);

// The compact text stored as manifest.json: {"payload":...,"signature":...}, nothing else, no
// line feed. Keys the received document had beyond the two are not kept.
std::string serialize_envelope(const Envelope& envelope);

}  // namespace zelku::engine
