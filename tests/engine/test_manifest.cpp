/*
 * Tests parse_manifest and parse_envelope, which read a manifest and its signed envelope from JSON
 * in either an object form keyed by name or an array form listing fields in a set order, and
 * serialize_envelope, which writes the compact stored form. Helpers build one valid manifest
 * document and replace or drop a single member, so each case changes exactly one thing. Refusal
 * cases compare only the start of the rendered error, and a manifest refusal must also report a
 * line position. Reading-cost tests bound the peak memory that hostile or very large inputs cost.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/manifest.hpp"
#include "support/peak_memory.hpp"

namespace zelku::engine {
namespace {

const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');

// Defaults to a valid chunk; encoding is spliced in as raw JSON text, so callers pass quoted
// strings, objects or values of the wrong type.
std::string chunk_json(const std::string& encoding = "\"raw\"") {
  return R"({"sha256":")" + digest_a + R"(","size":3,"encoding":)" + encoding +
         R"(,"downloadSha256":")" + digest_a + R"(","downloadSize":3})";
}

// Both parameters are raw JSON text, so invalid types can be spliced into an otherwise valid file
// record.
std::string file_json(const std::string& executable = "true",
                      const std::string& chunks = "[" + chunk_json() + "]") {
  return R"({"path":"bin/game","size":3,"sha256":")" + digest_b + R"(","executable":)" +
         executable + R"(,"chunks":)" + chunks + "}";
}

// A manifest document whose one member `name` holds `value`, or, with `value` empty, lacks it.
std::string manifest_json(const std::string& name = "", const std::string& value = "") {
  // Members follow the same order the array form uses in
  // ReadsEveryRecordInArrayFormAndKeysInAnyOrder.
  const std::pair<std::string, std::string> members[] = {
      {"schema", "2"},
      {"gameId", R"("myrrowzelku")"},
      {"platform", R"("linux-x86_64")"},
      {"channel", R"("stable")"},
      {"version", R"("1.0.0")"},
      {"sequence", "7"},
      {"notes", R"("First \"release\"\n")"},
      {"totalBytes", "3"},
      {"files", "[" + file_json() + "]"},
      {"directories", R"(["bin","data"])"},
      {"links", R"([{"path":"run","target":"bin/game"}])"},
  };
  std::string text = "{";
  for (const auto& [key, standard] : members) {
    // Only the member called name takes the given value; an empty value drops it, so
    // manifest_json("links", "") yields a document with no links member.
    const std::string& chosen = key == name ? value : standard;
    if (chosen.empty()) continue;
    // A text size of 1 means only "{" has been written, so a comma goes before every member except
    // the first.
    if (text.size() > 1) text += ",";
    text += "\"" + key + "\":" + chosen;
  }
  return text + "}";
}

Manifest expected_manifest() {
  Manifest manifest;
  manifest.schema = 2;
  manifest.gameId = "myrrowzelku";
  manifest.platform = "linux-x86_64";
  manifest.channel = "stable";
  manifest.version = "1.0.0";
  manifest.sequence = 7;
  manifest.notes = "First \"release\"\n";
  manifest.totalBytes = 3;
  manifest.files = {GameFile{
      "bin/game", 3, digest_b, true, {Chunk{digest_a, 3, ChunkEncoding::raw, digest_a, 3}}}};
  manifest.directories = {"bin", "data"};
  manifest.links = {Link{"run", "bin/game"}};
  return manifest;
}

TEST(ParseManifest, ReadsTheObjectForm) {
  auto manifest = parse_manifest(manifest_json());
  ASSERT_TRUE(manifest.ok()) << manifest.error().render();
  EXPECT_EQ(*manifest, expected_manifest());
}

TEST(ParseManifest, ReadsEveryRecordInArrayFormAndKeysInAnyOrder) {
  // In the array form, the encoding is written as an object whose single key names the encoding,
  // with a null value.
  const std::string chunk = R"([")" + digest_a + R"(",3,{"zstd":null},")" + digest_b + R"(",2])";
  const std::string file = R"(["bin/game",3,")" + digest_b + R"(",false,[)" + chunk + "]]";
  const std::string document = R"([2,"myrrowzelku","linux-x86_64","stable","1.0.0",7,"n",3,[)" +
                               file + R"(],[],[["run","bin/game"]]])";
  auto manifest = parse_manifest(document);
  ASSERT_TRUE(manifest.ok()) << manifest.error().render();
  ASSERT_EQ(manifest->files.size(), 1u);
  EXPECT_FALSE(manifest->files[0].executable);
  EXPECT_EQ(manifest->files[0].chunks[0], (Chunk{digest_a, 3, ChunkEncoding::zstd, digest_b, 2}));
  EXPECT_EQ(manifest->links[0], (Link{"run", "bin/game"}));

  // Object keys in reverse order are accepted, because the object form matches members by name.
  auto reordered = parse_manifest(
      R"({"links":[],"directories":[],"files":[],"totalBytes":0,"notes":"","sequence":1,)"
      R"("version":"v","channel":"c","platform":"p","gameId":"g","schema":2})");
  ASSERT_TRUE(reordered.ok()) << reordered.error().render();
  EXPECT_EQ(reordered->gameId, "g");
}

TEST(ParseManifest, ReadsTheValueEdges) {
  // Edge values: schema at the u32 maximum, sequence at the u64 maximum, zero totalBytes, empty
  // lists, every encoding spelling, and a file with no chunks.
  const std::pair<std::string, std::string> accepted[] = {
      {"schema", "4294967295"},
      {"sequence", "18446744073709551615"},
      {"totalBytes", "0"},
      {"links", "[]"},
      {"directories", "[]"},
      {"files", "[" + file_json("true", "[" + chunk_json(R"("zstd")") + "]") + "]"},
      {"files", "[" + file_json("true", "[" + chunk_json(R"({"zstd":null})") + "]") + "]"},
      {"files", "[" + file_json("true", "[" + chunk_json(R"({"raw":null})") + "]") + "]"},
      {"files", "[" + file_json("false", "[]") + "]"},
  };
  for (const auto& [name, value] : accepted) {
    auto manifest = parse_manifest(manifest_json(name, value));
    EXPECT_TRUE(manifest.ok()) << name << "=" << value << ": " << manifest.error().render();
  }
  // The largest u64 value reads back exactly.
  EXPECT_EQ(parse_manifest(manifest_json("sequence", "18446744073709551615"))->sequence,
            18446744073709551615u);
}

struct Refusal {
  std::string document;
  std::string fault;  // the start of the reader's description
};

TEST(ParseManifest, RefusesEveryShapeFault) {
  // Every manifest field in the order the unknown-field error lists them.
  const std::string keys =
      "one of `schema`, `gameId`, `platform`, `channel`, `version`, `sequence`, `notes`, "
      "`totalBytes`, `files`, `directories`, `links`";
  const std::string unknown_in_file =
      R"({"path":"a","size":0,"sha256":"x","executable":true,"chunks":[],"mode":1})";
  // Drops the closing brace of a valid chunk and appends one extra member, so only that member is
  // at fault.
  const std::string unknown_in_chunk =
      chunk_json().substr(0, chunk_json().size() - 1) + R"(,"extra":{}})";
  // Numbers must be integers in range: 2.0, 2e0 and -0 are refused even though they equal an
  // allowed value, and one past the u64 maximum is read as floating point and refused as a type
  // error rather than a range error. The encoding may be one of two lowercase names or a one-key
  // object with a null value, links and files take exactly their field counts, and repeated or
  // unknown keys are refused everywhere.
  const Refusal cases[] = {
      {manifest_json("schema", "2.0"), "invalid type: floating point `2.0`, expected u32"},
      {manifest_json("schema", "2e0"), "invalid type: floating point"},
      {manifest_json("schema", R"("2")"), "invalid type: string \"2\", expected u32"},
      {manifest_json("schema", "-2"), "invalid value: integer `-2`, expected u32"},
      {manifest_json("schema", "-0"), "invalid type"},
      {manifest_json("schema", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {manifest_json("schema", "null"), "invalid type: null, expected u32"},
      {manifest_json("sequence", "18446744073709551616"), "invalid type: floating point"},
      {manifest_json("notes", "5"), "invalid type: integer `5`, expected a string"},
      {manifest_json("links", "null"), "invalid type: null, expected a sequence"},
      {manifest_json("links", "{}"), "invalid type: map, expected a sequence"},
      {manifest_json("directories", R"("bin")"),
       "invalid type: string \"bin\", expected a sequence"},
      {manifest_json("directories", "[1]"), "invalid type: integer `1`, expected a string"},
      {manifest_json("links", ""), "missing field `links`"},
      {manifest_json("schema", ""), "missing field `schema`"},
      {manifest_json("files", "[" + file_json(R"("true")") + "]"),
       "invalid type: string \"true\", expected a boolean"},
      {manifest_json("files", "[" + file_json("1") + "]"),
       "invalid type: integer `1`, expected a boolean"},
      {manifest_json("files", "[" + file_json("null") + "]"),
       "invalid type: null, expected a boolean"},
      {manifest_json("files", "[" + file_json("true", "[" + chunk_json(R"("ZSTD")") + "]") + "]"),
       "unknown variant `ZSTD`, expected `raw` or `zstd`"},
      {manifest_json("files", "[" + file_json("true", "[" + chunk_json(R"("gzip")") + "]") + "]"),
       "unknown variant `gzip`, expected `raw` or `zstd`"},
      {manifest_json("files",
                     "[" + file_json("true", "[" + chunk_json(R"({"zstd":1})") + "]") + "]"),
       "invalid type"},
      {manifest_json(
           "files",
           "[" + file_json("true", "[" + chunk_json(R"({"raw":null,"zstd":null})") + "]") + "]"),
       "expected"},
      {manifest_json("files", "[" + file_json("true", "[" + chunk_json("0") + "]") + "]"),
       "invalid type"},
      {manifest_json("files", "[" + unknown_in_file + "]"),
       "unknown field `mode`, expected one of `path`, `size`, `sha256`, `executable`, `chunks`"},
      {manifest_json("files", "[" + file_json("true", "[" + unknown_in_chunk + "]") + "]"),
       "unknown field `extra`, expected one of `sha256`, `size`, `encoding`, `downloadSha256`, "
       "`downloadSize`"},
      {manifest_json("links", R"([{"path":"a","target":"b","kind":"x"}])"),
       "unknown field `kind`, expected `path` or `target`"},
      {manifest_json("links", R"([["a"]])"),
       "invalid length 1, expected struct Link with 2 elements"},
      {manifest_json("links", R"([["a","b","c"]])"), "trailing characters"},
      {manifest_json("links", R"(["a"])"), "invalid type: string \"a\", expected struct Link"},
      {manifest_json("files", R"([["a",0,"x",true]])"),
       "invalid length 4, expected struct GameFile with 5 elements"},
      {manifest_json("files", "[" + file_json("true", R"([[")" + digest_a + R"(",1]])") + "]"),
       "invalid length 2, expected struct Chunk with 5 elements"},
      {manifest_json("links", R"([{"path":"a","path":"a","target":"b"}])"),
       "duplicate field `path`"},
      {R"({"schema":2,"schema":2})", "duplicate field `schema`"},
      {manifest_json().substr(0, manifest_json().size() - 1) + R"(,"comment":"x"})",
       "unknown field `comment`, expected " + keys},
      {"[2]", "invalid length 1, expected struct Manifest with 11 elements"},
      {"\"manifest\"", "invalid type: string \"manifest\", expected struct Manifest"},
      {manifest_json() + " x", "trailing characters"},
      {manifest_json() + "{}", "trailing characters"},
      {"", "EOF while parsing a value"},
      {"  \n", "EOF while parsing a value"},
  };
  // Every refusal must also carry " at line ", so the error locates the fault in the document.
  for (const Refusal& refusal : cases) {
    auto manifest = parse_manifest(refusal.document);
    ASSERT_FALSE(manifest.ok()) << refusal.document;
    const std::string text = manifest.error().render();
    EXPECT_EQ(text.substr(0, refusal.fault.size()), refusal.fault) << refusal.document;
    EXPECT_NE(text.find(" at line "), std::string::npos) << text;
  }
}

TEST(ParseManifest, AcceptsWhitespaceAroundTheDocument) {
  // Space, tab, CR and LF are allowed on both sides of the document.
  EXPECT_TRUE(parse_manifest(" \t\r\n" + manifest_json() + " \t\r\n").ok());
}

TEST(ParseEnvelope, ReadsBothFormsAndSkipsUnknownKeys) {
  // The object form accepts keys in any order; the array form gives payload first, then signature.
  auto object = parse_envelope(R"({"signature":"00","payload":"YWJj"})");
  ASSERT_TRUE(object.ok()) << object.error().render();
  EXPECT_EQ(*object, (Envelope{"YWJj", "00"}));

  auto array = parse_envelope(R"(["YWJj","00"])");
  ASSERT_TRUE(array.ok()) << array.error().render();
  EXPECT_EQ(*array, (Envelope{"YWJj", "00"}));

  auto extra = parse_envelope(
      R"({"payload":"YWJj","comment":{"nested":[1,{"deep":null}]},"signature":"00"})");
  ASSERT_TRUE(extra.ok()) << extra.error().render();
  // Unknown keys, nesting included, are skipped and not kept, so writing again gives only payload
  // and signature.
  EXPECT_EQ(serialize_envelope(*extra), R"({"payload":"YWJj","signature":"00"})");
}

TEST(ParseEnvelope, AnIgnoredKeyMayNestToTheDepthLimitButNoDeeper) {
  auto nested = [](std::size_t depth) {
    return R"({"payload":"","signature":"","x":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  // 126 brackets plus the envelope object make 127 levels, which pass, while one more fails: the
  // depth limit applies even to values that are skipped.
  EXPECT_TRUE(parse_envelope(nested(126)).ok());  // 127 levels with the envelope itself
  EXPECT_FALSE(parse_envelope(nested(127)).ok());
}

TEST(ParseEnvelope, RefusesShapeFaults) {
  const Refusal cases[] = {
      {R"(["YWJj"])", "invalid length 1, expected struct Envelope with 2 elements"},
      {R"(["YWJj","00","x"])", "trailing characters"},
      {R"({"payload":"YWJj"})", "missing field `signature`"},
      {R"({"payload":"YWJj","payload":"YWJj","signature":"00"})", "duplicate field `payload`"},
      {R"({"payload":null,"signature":"00"})", "invalid type: null, expected a string"},
      {"42", "invalid type: integer `42`, expected struct Envelope"},
      {R"({"payload":"YWJj","signature":"00"} {})", "trailing characters"},
  };
  for (const Refusal& refusal : cases) {
    auto envelope = parse_envelope(refusal.document);
    ASSERT_FALSE(envelope.ok()) << refusal.document;
    const std::string text = envelope.error().render();
    EXPECT_EQ(text.substr(0, refusal.fault.size()), refusal.fault) << refusal.document;
  }
}

TEST(ParseEnvelope, RefusesARepeatedKeyBeforeLookingAtWhatFollows) {
  // The value after the repeated key is malformed, yet the error names the duplicate: the key is
  // judged as soon as it is read.
  auto envelope = parse_envelope(R"({"payload":"YWJj","payload":)" + std::string("\x01 broken"));
  ASSERT_FALSE(envelope.ok());
  // Column 27 is where the repeated key's closing quote sits.
  EXPECT_EQ(envelope.error().render(), "duplicate field `payload` at line 1 column 27");

  auto manifest = parse_manifest(R"({"schema":2,"comment":[1,2,)");
  ASSERT_FALSE(manifest.ok());
  // The manifest reader likewise refuses an unknown key before it reads the unfinished value that
  // follows.
  EXPECT_EQ(manifest.error().render().substr(0, 24), "unknown field `comment`,");
}

constexpr std::size_t MiB = 1024 * 1024;

// The memory a read of `document` costs beyond the document itself.
std::optional<std::size_t> reading_cost(const std::string& document,
                                        const std::function<bool(const std::string&)>& read) {
  // Caps measurement at 1 GiB; the tests treat an empty result as a failed or out-of-memory read.
  return test::peak_memory_growth([&] { return read(document); }, 1024 * MiB);
}

// A release response of `size` bytes, signed by nobody, whose ignored member `x` holds either
// one long array or (`members`) an object of many tiny members.
std::string hostile_envelope(std::size_t size, bool members) {
  std::string document = R"({"payload":"","signature":"","x":)";
  document += members ? "{" : "[";
  const std::string item = members ? R"("a":0,)" : "0,";
  while (document.size() + item.size() + 3 < size) document += item;
  document += members ? R"("a":0}})" : "0]}";
  return document;
}

// A signed-size manifest of `files` files, one chunk each.
std::string large_manifest(std::size_t files) {
  std::string list = "[";
  char path[48];
  for (std::size_t i = 0; i < files; ++i) {
    // %06zu zero-pads the index to six digits, so every path is distinct and the same length while
    // i stays below a million.
    std::snprintf(path, sizeof path, "data/file-%06zu.bin", i);
    const std::string chunk = R"({"sha256":")" + digest_a + R"(","size":12345,"encoding":"zstd",)" +
                              R"("downloadSha256":")" + digest_b + R"(","downloadSize":6789})";
    if (i > 0) list += ",";
    list += R"({"path":")" + std::string(path) + R"(","size":12345,"sha256":")" + digest_b +
            R"(","executable":false,"chunks":[)" + chunk + "]}";
  }
  return manifest_json("files", list + "]");
}

TEST(ReadingCost, AHostileReleaseResponseCostsLittleBeyondItsOwnBytes) {
  // Under a sanitizer, freed memory is held back, so the peak-memory figures would not reflect the
  // reader.
  if (test::memory_figures_are_distorted()) GTEST_SKIP() << "the sanitizer holds freed memory";
  for (bool members : {false, true}) {
    const std::string document = hostile_envelope(32 * MiB, members);
    auto cost = reading_cost(document, [](const std::string& text) {
      auto envelope = parse_envelope(text);
      // An empty payload confirms the large ignored member did not disturb the fields that were
      // read.
      return envelope.ok() && envelope->payload.empty();
    });
    ASSERT_TRUE(cost.has_value()) << "the read failed or ran out of memory";
    // For a 32 MiB document, the extra cost must stay under 64 MiB, less than twice the size, for
    // both shapes.
    EXPECT_LT(*cost, 64 * MiB) << (members ? "many members" : "one long array");
  }
}

TEST(ReadingCost, ALargeManifestCostsLessThanThreeTimesItsSize) {
  if (test::memory_figures_are_distorted()) GTEST_SKIP() << "the sanitizer holds freed memory";
  const std::string payload = large_manifest(45'000);
  // 45,000 entries come to more than 15 MiB, so the bound is tested at scale.
  ASSERT_GT(payload.size(), 15 * MiB);
  auto cost = reading_cost(payload, [](const std::string& text) {
    auto manifest = parse_manifest(text);
    return manifest.ok() && manifest->files.size() == 45'000;
  });
  ASSERT_TRUE(cost.has_value()) << "the read failed or ran out of memory";
  // The memory beyond the text must stay below three times the text's size.
  EXPECT_LT(*cost, 3 * payload.size());
}

TEST(SerializeEnvelope, WritesTheCompactStoredForm) {
  const std::string text = serialize_envelope(Envelope{"abc", "00"});
  EXPECT_EQ(text, R"({"payload":"abc","signature":"00"})");
  // 34 bytes means no whitespace between tokens.
  EXPECT_EQ(text.size(), 34u);

  // Quote, backslash, newline and control bytes are escaped, while the slash and UTF-8 bytes are
  // written as they are.
  EXPECT_EQ(serialize_envelope(Envelope{"a\"b\\c/\x01\n\xc3\xa9", "\x1f"}),
            "{\"payload\":\"a\\\"b\\\\c/\\u0001\\n\xc3\xa9\",\"signature\":\"\\u001f\"}");

  const Envelope original{"YWJj", "0a"};
  // Parsing the written form gives back an equal envelope.
  auto reread = parse_envelope(serialize_envelope(original));
  ASSERT_TRUE(reread.ok());
  EXPECT_EQ(*reread, original);
}

}  // namespace
}  // namespace zelku::engine
