/*
 * Tests the JSON reader and writer. Records are read through field tables both from a parsed tree
 * and in place from the text, and every fault must render the same message with its line and
 * column on both paths. Further cases cover optional rows and rows with their own reader, skipped
 * unknown members, number range, nesting depth, u32 and unit-variant reading, and the writer's
 * escaping, member order and UTF-8 repair.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "util/json_reader.hpp"
#include "util/json_writer.hpp"

namespace zelku::json {
namespace {

// A two-field record standing in for the launcher's documents.
struct Pair {
  std::string name;
  std::uint64_t count = 0;
};

// One table serves each source type: const Value for a parsed tree and Reader for in-place
// reading. Both paths therefore share the same names and order. The table order is also the
// element order of the array form, as the ["a",18446744073709551615] case shows.
template <class Source>
constexpr Field<Pair, Source> pair_fields[] = {
    field<&Pair::name>("name"),
    field<&Pair::count>("count"),
};

// Reads a Pair from a tree, or (`in_place`) straight from the text.
Result<Pair> read_pair(std::string_view document, UnknownMembers unknown = UnknownMembers::refuse,
                       bool in_place = false) {
  // The tree path parses the whole text first, so syntax faults are reported before any field is
  // judged.
  if (!in_place) {
    auto tree = parse(document);
    if (!tree) return tree.error();
    return read_fields(*tree, "Pair", pair_fields<const Value>, unknown);
  }
  // read_document returns only a Status, so the record is carried out through this optional. The
  // callback sets it just before returning success, and the status check comes before the
  // dereference.
  std::optional<Pair> pair;
  Status status = Reader::read_document(document, [&](Reader& root) -> Status {
    auto read = read_fields(root, "Pair", pair_fields<Reader>, unknown);
    if (!read) return read.error();
    pair = std::move(*read);
    return {};
  });
  if (!status) return status.error();
  return std::move(*pair);
}

struct RecordCase {
  const char* document;
  const char* error;  // empty: reads
};

class RecordReading : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordReading, ReadsOrNamesTheFaultWithItsPositionFromATreeAndInPlace) {
  // Both readers run on every document and must agree, message included.
  for (bool in_place : {false, true}) {
    auto result = read_pair(GetParam().document, UnknownMembers::refuse, in_place);
    std::string expected = GetParam().error;
    if (expected.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().render();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().render(), expected) << (in_place ? "in place" : "tree");
    }
  }
}

// Columns count from 1 up to the last character consumed; {"name":"a"} reports the missing field
// at column 12, its closing brace. A number that is not a plain non-negative integer is shown as
// floating point, so 1e2 reads as 100.0 and an integer past the u64 maximum reads as a rounded
// double. Magnitudes beyond a double are out of range, while tiny ones become 0.0.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordReading,
    ::testing::Values(
        RecordCase{R"({"name":"a","count":1})", ""},
        RecordCase{" \n\t{\"count\":1,\"name\":\"a\"}\r\n ", ""},
        RecordCase{R"(["a",18446744073709551615])", ""},
        RecordCase{R"({"name":"a","name":"b","count":1})",
                   "duplicate field `name` at line 1 column 18"},
        RecordCase{R"({"name":"a"})", "missing field `count` at line 1 column 12"},
        RecordCase{R"({"name":"a","count":1,"x":0})",
                   "unknown field `x`, expected `name` or `count` at line 1 column 25"},
        RecordCase{R"(["a"])",
                   "invalid length 1, expected struct Pair with 2 elements at line 1 column 5"},
        RecordCase{R"(["a",1,2])", "trailing characters at line 1 column 8"},
        RecordCase{R"("a")", "invalid type: string \"a\", expected struct Pair at line 1 column 3"},
        RecordCase{R"({"name":"a","count":-0})",
                   "invalid type: floating point `-0.0`, expected u64 at line 1 column 22"},
        RecordCase{R"({"name":"a","count":1.0})",
                   "invalid type: floating point `1.0`, expected u64 at line 1 column 23"},
        RecordCase{R"({"name":"a","count":1e2})",
                   "invalid type: floating point `100.0`, expected u64 at line 1 column 23"},
        RecordCase{R"({"name":"a","count":18446744073709551616})",
                   "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 "
                   "column 40"},
        RecordCase{R"({"name":"a","count":1e400})", "number out of range at line 1 column 25"},
        RecordCase{R"({"name":"a","count":-0.5E+309})", "number out of range at line 1 column 29"},
        RecordCase{R"({"name":"a","count":0.01e-400})",
                   "invalid type: floating point `0.0`, expected u64 at line 1 column 29"},
        RecordCase{R"({"name":"a","count":-2})",
                   "invalid value: integer `-2`, expected u64 at line 1 column 22"},
        RecordCase{R"({"name":"a","count":"1"})",
                   "invalid type: string \"1\", expected u64 at line 1 column 23"},
        RecordCase{R"({"name":null,"count":1})",
                   "invalid type: null, expected a string at line 1 column 12"},
        RecordCase{R"({"name":"a","count":1} x)", "trailing characters at line 1 column 24"},
        RecordCase{R"({"name":"a","count":1}{})", "trailing characters at line 1 column 23"},
        RecordCase{"", "EOF while parsing a value at line 1 column 0"},
        RecordCase{"  \n ", "EOF while parsing a value at line 2 column 1"},
        RecordCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        RecordCase{"{\"name\":\"\xC3\x28\",\"count\":1}",
                   "invalid unicode code point at line 1 column 10"},
        RecordCase{R"({"name":"\ud800","count":1})",
                   "unexpected end of hex escape at line 1 column 15"},
        RecordCase{R"({"name":"a","count":01})", "invalid number at line 1 column 22"},
        RecordCase{R"({"name":"a",})", "trailing comma at line 1 column 13"}));

// A record with a row of every kind: optional rows keep the member's default when the field is
// absent or null, a row with its own reader stores what that reader gives.
struct Settings {
  std::optional<std::string> label;
  // The default stays when note is absent or null, as the first two cases show.
  std::string note = "none";
  std::vector<std::string> tags;
  bool flag = false;
  // mode holds an index into mode_names set by read_mode. The default 9 matches no name.
  std::size_t mode = 9;
};

// The order fixes each index: fast is 0 and safe is 1.
constexpr std::array<std::string_view, 2> mode_names = {"fast", "safe"};

template <class Source>
Result<std::size_t> read_mode(Source& value) {
  // Accepts a name either as a string or as a single-key object whose value is null, and returns
  // the name's position.
  return read_unit_variant(value, mode_names);
}

// The mode row is given read_mode for the table's own source type, so tree reading and in-place
// reading both use it instead of converting by the member's type.
template <class Source>
constexpr Field<Settings, Source> settings_fields[] = {
    optional_field<&Settings::label>("label"),
    optional_field<&Settings::note>("note"),
    field<&Settings::tags>("tags"),
    field<&Settings::flag>("flag"),
    field<&Settings::mode, read_mode<Source>>("mode"),
};

// Mirrors read_pair without the unknown-member choice, so read_fields uses its default there.
Result<Settings> read_settings(std::string_view document, bool in_place) {
  if (!in_place) {
    auto tree = parse(document);
    if (!tree) return tree.error();
    return read_fields(*tree, "Settings", settings_fields<const Value>);
  }
  std::optional<Settings> settings;
  Status status = Reader::read_document(document, [&](Reader& root) -> Status {
    auto read = read_fields(root, "Settings", settings_fields<Reader>);
    if (!read) return read.error();
    settings = std::move(*read);
    return {};
  });
  if (!status) return status.error();
  return std::move(*settings);
}

TEST(JsonRecordRows, OptionalRowsKeepTheirDefaultsAndRowsReadTheirMembersType) {
  struct Case {
    const char* document;
    std::string read;  // label|note|tags|flag|mode, or the fault
  };
  // For example, the second case gives label - (null leaves it empty), note none, tags a,b, flag
  // true and mode 0 from the {"fast":null} form. The last case gives four elements for five rows,
  // because the array form needs every row, the optional ones included.
  const Case cases[] = {
      {R"({"tags":[],"flag":false,"mode":"safe"})", "-|none||false|1"},
      {R"({"label":null,"note":null,"tags":["a","b"],"flag":true,"mode":{"fast":null}})",
       "-|none|a,b|true|0"},
      {R"({"mode":"fast","flag":true,"tags":["a"],"note":"n","label":"l"})", "l|n|a|true|0"},
      {R"([null,"n",[],false,"safe"])", "-|n||false|1"},
      {R"({"label":"l","tags":[]})", "missing field `flag` at line 1 column 23"},
      {R"({"note":1,"tags":[],"flag":true,"mode":"safe"})",
       "invalid type: integer `1`, expected a string at line 1 column 9"},
      {R"({"tags":[],"flag":true,"mode":"slow"})",
       "unknown variant `slow`, expected `fast` or `safe` at line 1 column 36"},
      {R"([null,null,[],false])",
       "invalid length 4, expected struct Settings with 5 elements at line 1 column 20"},
  };
  for (const Case& c : cases) {
    for (bool in_place : {false, true}) {
      Result<Settings> settings = read_settings(c.document, in_place);
      std::string read;
      if (settings) {
        std::string tags;
        // Joins the tags with commas and adds no leading comma.
        for (const std::string& tag : settings->tags) tags += (tags.empty() ? "" : ",") + tag;
        read = settings->label.value_or("-") + "|" + settings->note + "|" + tags + "|" +
               (settings->flag ? "true" : "false") + "|" + std::to_string(settings->mode);
      } else {
        read = settings.error().render();
      }
      EXPECT_EQ(read, c.read) << c.document << (in_place ? " in place" : " from a tree");
    }
  }
}

TEST(JsonReader, UnknownMembersCanBeSkippedWhateverTheirValue) {
  for (bool in_place : {false, true}) {
    // Skip mode passes over a nested value of any shape, escapes included, that comes before the
    // known fields.
    auto pair = read_pair(R"({"extra":{"deep":[1,{"x":null,"\u00e9":"\n"}]},"name":"n","count":7})",
                          UnknownMembers::skip, in_place);
    ASSERT_TRUE(pair.ok()) << pair.error().render();
    EXPECT_EQ(pair->name, "n");
    EXPECT_EQ(pair->count, 7u);
  }
}

TEST(JsonReader, SkippedMembersAreStillChecked) {
  // Skipping still scans the value fully, so a bad escape, invalid UTF-8, a trailing comma or a
  // missing colon inside it is reported at its own position.
  const char* faults[][2] = {
      {R"({"extra":["\q"],"name":"n","count":7})", "invalid escape at line 1 column 13"},
      {"{\"extra\":{\"\xFF\":1},\"name\":\"n\",\"count\":7}",
       "invalid unicode code point at line 1 column 12"},
      {R"({"extra":[1,],"name":"n","count":7})", "trailing comma at line 1 column 13"},
      {R"({"extra":{"a" 1},"name":"n","count":7})", "expected `:` at line 1 column 15"},
  };
  for (const auto& [document, fault] : faults) {
    auto pair = read_pair(document, UnknownMembers::skip, true);
    ASSERT_FALSE(pair.ok()) << document;
    EXPECT_EQ(pair.error().render(), fault);
  }
}

TEST(JsonReader, NumbersBeyondTheDoubleRangeAreRefusedEvenWhereSkipped) {
  // A 401-digit integer exceeds the largest double (about 1.8e308), while 1.7e308 stays in range.
  // The fault lies at column 410, the number's end: 9 characters of prefix plus 401 digits.
  const std::string huge_integer = "1" + std::string(400, '0');
  auto pair =
      read_pair(R"({"extra":)" + huge_integer + R"(,"name":"n","count":7})", UnknownMembers::skip);
  ASSERT_FALSE(pair.ok());
  EXPECT_EQ(pair.error().render(), "number out of range at line 1 column 410");
  EXPECT_TRUE(read_pair(R"({"extra":1.7e308,"name":"n","count":7})", UnknownMembers::skip).ok());
}

TEST(JsonReader, NestingIsLimitedTo127Levels) {
  // A depth of n gives n opening then n closing brackets. 127 levels parse, and 128 fail at the
  // 128th bracket, column 128.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse(nested(127)).ok());
  auto too_deep = parse(nested(128));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().render(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReader, U32RefusesWhatDoesNotFit) {
  // 4294967295 is the largest u32, so one more is refused as a value. 2.0 is refused as a type,
  // because a number written with a fraction counts as floating point even when it is whole.
  auto read = [](const char* text) { return read_u32(*parse(text)); };
  EXPECT_EQ(*read("4294967295"), 4294967295u);
  EXPECT_EQ(read("4294967296").error().render(),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(read("2.0").error().render(),
            "invalid type: floating point `2.0`, expected u32 at line 1 column 3");
}

TEST(JsonReader, UnitVariantsAsTextOrSingleKeyObject) {
  // The result is the name's position in names. Matching is case-sensitive, and the object form
  // needs exactly one key with a null value.
  constexpr std::array<std::string_view, 2> names = {"raw", "zstd"};
  auto read = [&](const char* text) { return read_unit_variant(*parse(text), names); };
  EXPECT_EQ(*read(R"("zstd")"), 1u);
  EXPECT_EQ(*read(R"({"zstd":null})"), 1u);
  EXPECT_EQ(read(R"("gzip")").error().render(),
            "unknown variant `gzip`, expected `raw` or `zstd` at line 1 column 6");
  EXPECT_FALSE(read(R"("ZSTD")").ok());
  EXPECT_FALSE(read(R"({"zstd":1})").ok());
  EXPECT_FALSE(read(R"({"raw":null,"zstd":null})").ok());
}

TEST(JsonReader, PositionsCountLines) {
  // Lines count from 1 after each newline. On the third line the value true ends at column 15: two
  // spaces, the quoted key, a colon, a space, then four letters.
  auto result = read_pair("{\n  \"name\": \"a\",\n  \"count\": true\n}");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().render(),
            "invalid type: boolean `true`, expected u64 at line 3 column 15");
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  std::string out;
  append_string(out, "q\"b\\/\b\t\n\f\r\x01\x1f\xC3\xA9");
  EXPECT_EQ(out, "\"q\\\"b\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\xC3\xA9\"");
}

TEST(JsonWriter, EscapedTextReadsBackUnchanged) {
  const std::string original = "all \x01 the \"odd\" \\ bytes \xE2\x82\xAC\n";
  std::string document;
  append_string(document, original);
  // Parsing the escaped text and reading its text member must give back the original bytes.
  auto back = parse(document);
  ASSERT_TRUE(back.ok()) << back.error().render();
  EXPECT_EQ(back->text, original);
}

TEST(JsonWriter, WritesCompactDocumentsInOrder) {
  // The calls chain, and the writer adds the commas and colons itself, with no whitespace. Members
  // keep the order in which they were written.
  Writer writer;
  writer.begin_object()
      .key("current")
      .null()
      .key("list")
      .begin_array()
      .u64(1)
      .boolean(false)
      .string("x")
      .end_array()
      .key("highestSequence")
      .u64(3)
      .end_object();
  EXPECT_EQ(writer.text(), R"({"current":null,"list":[1,false,"x"],"highestSequence":3})");
}

TEST(JsonWriter, InvalidUtf8BecomesReplacementCharacters) {
  // An invalid byte and a sequence cut off at the end each become one replacement character, and
  // the valid bytes around them are kept.
  EXPECT_EQ(to_valid_utf8("a\xFF"
                          "b\xC3"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
}

}  // namespace
}  // namespace zelku::json
