/*
 * Maps the release JSON onto Envelope, Manifest, GameFile, Chunk and Link. Tables pair each member
 * with its key and, for nested values, with its element reader. read_document runs one top-level
 * read over the whole text, and read_fields walks a table for each record. parse_game_files and
 * parse_chunk_list descend into parse_game_file and parse_chunk, which descend into the chunk
 * encoding. serialize_envelope writes the stored form by hand.
 */
#include "engine/manifest.hpp"

#include <array>
#include <optional>
#include <utility>

#include "util/json_record.hpp"
#include "util/json_writer.hpp"

namespace zelku::engine {
namespace {

// Order matters: parse_chunk_encoding maps index 0 to raw and every other index to zstd, so a
// third name added here would read as zstd.
constexpr std::array<std::string_view, 2> encoding_names = {"raw", "zstd"};

// Every field is required and null is never accepted: each reader refuses null.
constexpr json::CursorField<Envelope> envelope_fields[] = {
    json::field<&Envelope::payload>("payload"),
    json::field<&Envelope::signature>("signature"),
};

constexpr json::CursorField<Manifest> manifest_fields[] = {
    json::field<&Manifest::schema>("schema"),
    json::field<&Manifest::gameId>("gameId"),
    json::field<&Manifest::platform>("platform"),
    json::field<&Manifest::channel>("channel"),
    json::field<&Manifest::version>("version"),
    json::field<&Manifest::sequence>("sequence"),
    json::field<&Manifest::notes>("notes"),
    json::field<&Manifest::totalBytes>("totalBytes"),
    json::field<&Manifest::files, parse_game_files>("files"),
    json::field<&Manifest::directories, parse_directory_list>("directories"),
    json::field<&Manifest::links, parse_links>("links"),
};

constexpr json::CursorField<GameFile> game_file_fields[] = {
    json::field<&GameFile::path>("path"),
    json::field<&GameFile::size>("size"),
    json::field<&GameFile::sha256>("sha256"),
    json::field<&GameFile::executable>("executable"),
    json::field<&GameFile::chunks, parse_chunk_list>("chunks"),
};

constexpr json::CursorField<Chunk> chunk_fields[] = {
    json::field<&Chunk::sha256>("sha256"),
    json::field<&Chunk::size>("size"),
    json::field<&Chunk::encoding, parse_chunk_encoding>("encoding"),
    json::field<&Chunk::downloadSha256>("downloadSha256"),
    json::field<&Chunk::downloadSize>("downloadSize"),
};

constexpr json::CursorField<Link> link_fields[] = {
    json::field<&Link::path>("path"),
    json::field<&Link::target>("target"),
};

// Reads a whole document as one `T`.
template <class T, class Read>
Result<T> read_document(std::string_view document, Read read) {
  // The callback moves the finished record in here. A record failure returns through the callback
  // as the outer status, so the single check below covers the reader's faults and the record's
  // alike.
  std::optional<T> result;
  auto status = json::Reader::read_document(document, [&](json::Reader& root) -> Status {
    Result<T> read_root = read(root);
    if (!read_root) return read_root.error();
    result = std::move(*read_root);
    return {};
  });
  if (!status) return status.error();
  return std::move(*result);
}

}  // namespace

Result<Envelope> parse_envelope(std::string_view document) {
  return read_document<Envelope>(document, [](json::Reader& root) {
    // Only the envelope passes UnknownMembers::skip; every other table uses read_fields' default.
    return json::read_fields(root, "Envelope", envelope_fields, json::UnknownMembers::skip);
  });
}

Result<Manifest> parse_manifest(std::string_view payload) {
  return read_document<Manifest>(payload, [](json::Reader& root) {
    return json::read_fields(root, "Manifest", manifest_fields);
  });
}

Result<ChunkEncoding> parse_chunk_encoding(json::Reader& value) {
  auto index = json::read_unit_variant(value, encoding_names);
  if (!index) return index.error();
  // For example, "zstd" gives index 1 and ChunkEncoding::zstd. A name outside the list returns
  // read_unit_variant's error before this line.
  return *index == 0 ? ChunkEncoding::raw : ChunkEncoding::zstd;
}

Result<std::vector<std::string>> parse_directory_list(json::Reader& value) {
  return json::read_string_list(value);
}

Result<std::vector<GameFile>> parse_game_files(json::Reader& value) {
  return json::read_vector<GameFile>(value, parse_game_file);
}

Result<GameFile> parse_game_file(json::Reader& value) {
  return json::read_fields(value, "GameFile", game_file_fields);
}

Result<std::vector<Chunk>> parse_chunk_list(json::Reader& value) {
  return json::read_vector<Chunk>(value, parse_chunk);
}

Result<Chunk> parse_chunk(json::Reader& value) {
  return json::read_fields(value, "Chunk", chunk_fields);
}

Result<std::vector<Link>> parse_links(json::Reader& value) {
  return json::read_vector<Link>(value, parse_link);
}

Result<Link> parse_link(json::Reader& value) {
  return json::read_fields(value, "Link", link_fields);
}

std::string serialize_envelope(const Envelope& envelope) {
  std::string out;
  // The 32 extra bytes cover the fixed text: two quoted keys (9 and 11), two value quotes each
  // (4), two colons, one comma and two braces, 29 in all. Escaping inside the values can still
  // grow the string past the reserve.
  out.reserve(envelope.payload.size() + envelope.signature.size() + 32);
  out += "{";
  json::append_string(out, "payload");
  out += ":";
  json::append_string(out, envelope.payload);
  out += ",";
  json::append_string(out, "signature");
  out += ":";
  json::append_string(out, envelope.signature);
  out += "}";
  return out;
}

}  // namespace zelku::engine
