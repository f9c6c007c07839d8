#include "engine/manifest.hpp"

#include <array>
#include <optional>
#include <utility>

#include "util/json_writer.hpp"

namespace zelku::engine {
namespace {

constexpr std::array<std::string_view, 2> envelope_fields = {"payload", "signature"};
constexpr std::array<std::string_view, 11> manifest_fields = {
    "schema", "gameId",     "platform", "channel",     "version", "sequence",
    "notes",  "totalBytes", "files",    "directories", "links"};
constexpr std::array<std::string_view, 5> game_file_fields = {"path", "size", "sha256",
                                                              "executable", "chunks"};
constexpr std::array<std::string_view, 5> chunk_fields = {"sha256", "size", "encoding",
                                                          "downloadSha256", "downloadSize"};
constexpr std::array<std::string_view, 2> link_fields = {"path", "target"};
constexpr std::array<std::string_view, 2> encoding_names = {"raw", "zstd"};

// Null is never accepted: read_record hands every required field over with its value.
Status read_manifest_field(Manifest& manifest, std::size_t index, json::Reader& value) {
  switch (index) {
    case 0:
      return json::assign(json::read_u32(value), manifest.schema);
    case 1:
      return json::assign(json::read_string(value), manifest.gameId);
    case 2:
      return json::assign(json::read_string(value), manifest.platform);
    case 3:
      return json::assign(json::read_string(value), manifest.channel);
    case 4:
      return json::assign(json::read_string(value), manifest.version);
    case 5:
      return json::assign(json::read_u64(value), manifest.sequence);
    case 6:
      return json::assign(json::read_string(value), manifest.notes);
    case 7:
      return json::assign(json::read_u64(value), manifest.totalBytes);
    case 8:
      return json::assign(parse_game_files(value), manifest.files);
    case 9:
      return json::assign(parse_directory_list(value), manifest.directories);
    default:
      return json::assign(parse_links(value), manifest.links);
  }
}

Status read_game_file_field(GameFile& file, std::size_t index, json::Reader& value) {
  switch (index) {
    case 0:
      return json::assign(json::read_string(value), file.path);
    case 1:
      return json::assign(json::read_u64(value), file.size);
    case 2:
      return json::assign(json::read_string(value), file.sha256);
    case 3:
      return json::assign(json::read_bool(value), file.executable);
    default:
      return json::assign(parse_chunk_list(value), file.chunks);
  }
}

Status read_chunk_field(Chunk& chunk, std::size_t index, json::Reader& value) {
  switch (index) {
    case 0:
      return json::assign(json::read_string(value), chunk.sha256);
    case 1:
      return json::assign(json::read_u64(value), chunk.size);
    case 2:
      return json::assign(parse_chunk_encoding(value), chunk.encoding);
    case 3:
      return json::assign(json::read_string(value), chunk.downloadSha256);
    default:
      return json::assign(json::read_u64(value), chunk.downloadSize);
  }
}

// Reads the record `Record` described by `shape` where `reader` stands, field by field.
template <class Record, class FieldReader>
Result<Record> read_whole_record(json::Reader& reader, const json::RecordShape& shape,
                                 FieldReader read_field) {
  Record record;
  auto status = json::read_record(reader, shape, [&](std::size_t index, json::Reader* field) {
    return read_field(record, index, *field);
  });
  if (!status) return status.error();
  return record;
}

// Reads a whole document as one `T`.
template <class T, class Read>
Result<T> read_document(std::string_view document, Read read) {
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
    const json::RecordShape shape{"Envelope", envelope_fields, json::UnknownMembers::skip};
    return read_whole_record<Envelope>(
        root, shape, [](Envelope& envelope, std::size_t index, json::Reader& value) {
          return json::assign(json::read_string(value),
                              index == 0 ? envelope.payload : envelope.signature);
        });
  });
}

Result<Manifest> parse_manifest(std::string_view payload) {
  return read_document<Manifest>(payload, [](json::Reader& root) {
    const json::RecordShape shape{"Manifest", manifest_fields, json::UnknownMembers::refuse};
    return read_whole_record<Manifest>(root, shape, read_manifest_field);
  });
}

Result<ChunkEncoding> parse_chunk_encoding(json::Reader& value) {
  auto index = json::read_unit_variant(value, encoding_names);
  if (!index) return index.error();
  return *index == 0 ? ChunkEncoding::raw : ChunkEncoding::zstd;
}

Result<std::vector<std::string>> parse_directory_list(json::Reader& value) {
  return json::read_string_list(value);
}

Result<std::vector<GameFile>> parse_game_files(json::Reader& value) {
  return json::read_vector<GameFile>(value, parse_game_file);
}

Result<GameFile> parse_game_file(json::Reader& value) {
  const json::RecordShape shape{"GameFile", game_file_fields, json::UnknownMembers::refuse};
  return read_whole_record<GameFile>(value, shape, read_game_file_field);
}

Result<std::vector<Chunk>> parse_chunk_list(json::Reader& value) {
  return json::read_vector<Chunk>(value, parse_chunk);
}

Result<Chunk> parse_chunk(json::Reader& value) {
  const json::RecordShape shape{"Chunk", chunk_fields, json::UnknownMembers::refuse};
  return read_whole_record<Chunk>(value, shape, read_chunk_field);
}

Result<std::vector<Link>> parse_links(json::Reader& value) {
  return json::read_vector<Link>(value, parse_link);
}

Result<Link> parse_link(json::Reader& value) {
  const json::RecordShape shape{"Link", link_fields, json::UnknownMembers::refuse};
  return read_whole_record<Link>(
      value, shape, [](Link& link, std::size_t index, json::Reader& field) {
        return json::assign(json::read_string(field), index == 0 ? link.path : link.target);
      });
}

std::string serialize_envelope(const Envelope& envelope) {
  std::string out;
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
