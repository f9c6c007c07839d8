#include "engine/manifest.hpp"

#include <array>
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

// Reads one field value with `reader` and stores it in `target`.
template <class T, class Reader>
Status assign(T& target, const json::Value& value, Reader reader) {
  auto read = reader(value);
  if (!read) return read.error();
  target = std::move(*read);
  return {};
}

// Reads an array whose every element is read by `read_item`.
template <class T, class ItemReader>
Result<std::vector<T>> read_items(const json::Value& value, ItemReader read_item) {
  std::vector<T> items;
  auto status = json::read_list(value, [&](const json::Value& item) -> Status {
    auto read = read_item(item);
    if (!read) return read.error();
    items.push_back(std::move(*read));
    return {};
  });
  if (!status) return status.error();
  return items;
}

// Null is never accepted: read_record hands every required field over with its value.
Status read_manifest_field(Manifest& manifest, std::size_t index, const json::Value& value) {
  switch (index) {
    case 0:
      return assign(manifest.schema, value, json::read_u32);
    case 1:
      return assign(manifest.gameId, value, json::read_string);
    case 2:
      return assign(manifest.platform, value, json::read_string);
    case 3:
      return assign(manifest.channel, value, json::read_string);
    case 4:
      return assign(manifest.version, value, json::read_string);
    case 5:
      return assign(manifest.sequence, value, json::read_u64);
    case 6:
      return assign(manifest.notes, value, json::read_string);
    case 7:
      return assign(manifest.totalBytes, value, json::read_u64);
    case 8:
      return assign(manifest.files, value, parse_game_files);
    case 9:
      return assign(manifest.directories, value, parse_directory_list);
    default:
      return assign(manifest.links, value, parse_links);
  }
}

Status read_game_file_field(GameFile& file, std::size_t index, const json::Value& value) {
  switch (index) {
    case 0:
      return assign(file.path, value, json::read_string);
    case 1:
      return assign(file.size, value, json::read_u64);
    case 2:
      return assign(file.sha256, value, json::read_string);
    case 3:
      return assign(file.executable, value, json::read_bool);
    default:
      return assign(file.chunks, value, parse_chunk_list);
  }
}

Status read_chunk_field(Chunk& chunk, std::size_t index, const json::Value& value) {
  switch (index) {
    case 0:
      return assign(chunk.sha256, value, json::read_string);
    case 1:
      return assign(chunk.size, value, json::read_u64);
    case 2:
      return assign(chunk.encoding, value, parse_chunk_encoding);
    case 3:
      return assign(chunk.downloadSha256, value, json::read_string);
    default:
      return assign(chunk.downloadSize, value, json::read_u64);
  }
}

// Reads `value` as the record `Record` described by `shape`, field by field.
template <class Record, class FieldReader>
Result<Record> read_whole_record(const json::Value& value, const json::RecordShape& shape,
                                 FieldReader read_field) {
  Record record;
  auto status = json::read_record(value, shape, [&](std::size_t index, const json::Value* field) {
    return read_field(record, index, *field);
  });
  if (!status) return status.error();
  return record;
}

}  // namespace

Result<Envelope> parse_envelope(std::string_view document) {
  auto root = json::parse(document);
  if (!root) return root.error();
  const json::RecordShape shape{"Envelope", envelope_fields, json::UnknownMembers::skip};
  return read_whole_record<Envelope>(
      *root, shape, [](Envelope& envelope, std::size_t index, const json::Value& value) {
        return assign(index == 0 ? envelope.payload : envelope.signature, value, json::read_string);
      });
}

Result<Manifest> parse_manifest(std::string_view payload) {
  auto root = json::parse(payload);
  if (!root) return root.error();
  const json::RecordShape shape{"Manifest", manifest_fields, json::UnknownMembers::refuse};
  return read_whole_record<Manifest>(*root, shape, read_manifest_field);
}

Result<ChunkEncoding> parse_chunk_encoding(const json::Value& value) {
  auto index = json::read_unit_variant(value, encoding_names);
  if (!index) return index.error();
  return *index == 0 ? ChunkEncoding::raw : ChunkEncoding::zstd;
}

Result<std::vector<std::string>> parse_directory_list(const json::Value& value) {
  return json::read_string_list(value);
}

Result<std::vector<GameFile>> parse_game_files(const json::Value& value) {
  return read_items<GameFile>(value, parse_game_file);
}

Result<GameFile> parse_game_file(const json::Value& value) {
  const json::RecordShape shape{"GameFile", game_file_fields, json::UnknownMembers::refuse};
  return read_whole_record<GameFile>(value, shape, read_game_file_field);
}

Result<std::vector<Chunk>> parse_chunk_list(const json::Value& value) {
  return read_items<Chunk>(value, parse_chunk);
}

Result<Chunk> parse_chunk(const json::Value& value) {
  const json::RecordShape shape{"Chunk", chunk_fields, json::UnknownMembers::refuse};
  return read_whole_record<Chunk>(value, shape, read_chunk_field);
}

Result<std::vector<Link>> parse_links(const json::Value& value) {
  return read_items<Link>(value, parse_link);
}

Result<Link> parse_link(const json::Value& value) {
  const json::RecordShape shape{"Link", link_fields, json::UnknownMembers::refuse};
  return read_whole_record<Link>(
      value, shape, [](Link& link, std::size_t index, const json::Value& field) {
        return assign(index == 0 ? link.path : link.target, field, json::read_string);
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
