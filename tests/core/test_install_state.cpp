/*
 * Exercises reading and writing state.json, which holds an optional current and previous Installed
 * record plus a highestSequence counter. load_install_state treats a missing or unreachable file
 * as the empty state and accepts JSON objects or arrays while skipping unknown members. It reports
 * damage with its cause and position and leaves the file untouched. save_install_state writes
 * compact JSON with mode 0600, refuses symbolic links and keeps the old document when a write
 * fails. The fixture gives each test a fresh folder and helpers to write, read back and load
 * state.json.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "core/install_state.hpp"
#include "platform/path_guard.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using zelku::Installed;
using zelku::InstallState;
using zelku::test::FileSizeLimit;
using zelku::test::read_file;
using zelku::test::run_unprivileged;
using zelku::test::TempDir;
using zelku::test::write_file;

namespace {

// DIR_A is 64 hex letters. DIR_B is 64 zeros, a dash and sixteen hex digits, 81 characters in all,
// inside the 64–110 range that directory names must keep.
const std::string DIR_A = std::string(64, 'a');
const std::string DIR_B = std::string(64, '0') + "-18f2c3a4b5d6e7f8";

// Builds an InstallState by designated initialisers, moving the optional records in.
InstallState state_of(std::optional<Installed> current, std::optional<Installed> previous,
                      std::uint64_t highest) {
  return InstallState{
      .current = std::move(current), .previous = std::move(previous), .highestSequence = highest};
}

class InstallStateTest : public ::testing::Test {
 protected:
  void write_state(const std::string& text) {
    // The temporary stream flushes and closes at the end of the statement, so the file is complete
    // before the next load. Binary mode keeps bytes such as "\r\n" exact.
    std::ofstream(dir / "state.json", std::ios::binary) << text;
  }
  std::string read_state() {
    std::ifstream in(dir / "state.json", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  // Returns an empty string when loading succeeds, so callers can compare against "" for accepted
  // documents and against error constants otherwise.
  std::string load_error() {
    auto state = zelku::load_install_state(dir.path());
    return state ? std::string() : state.error().render();
  }

  TempDir dir;
};

}  // namespace

// Loading never creates the file. A library folder that does not exist also yields the empty state
// rather than an error.
TEST_F(InstallStateTest, MissingFileIsTheEmptyState) {
  auto state = zelku::load_install_state(dir.path());
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, InstallState{});
  EXPECT_FALSE(fs::exists(dir / "state.json"));

  auto unreachable = zelku::load_install_state(dir / "missing-library");
  ASSERT_TRUE(unreachable);
  EXPECT_EQ(*unreachable, InstallState{});
}

// The outer folder grants others execute permission so run_unprivileged can reach "library". The
// library folder grants nothing to others, so its state.json cannot even be looked up there. That
// counts as absent, and the damaged contents are never read.
TEST_F(InstallStateTest, AFileWhoseMetadataCannotBeReadIsTheEmptyState) {
  // A damaged document behind a library folder that denies access to its entries.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::create_directory(dir / "library");
  std::ofstream(dir / "library" / "state.json") << "damaged";
  fs::permissions(dir / "library", fs::perms::owner_all);

  EXPECT_TRUE(run_unprivileged([&] {
    auto state = zelku::load_install_state(dir / "library");
    return state.ok() && *state == InstallState{};
  }));
}

// Output has no blanks and keeps the key order directory, version, sequence. An absent current is
// written as null, while an absent previous is left out. The largest 64-bit value,
// 18446744073709551615, is written in full.
TEST_F(InstallStateTest, WrittenFormIsExactCompactJson) {
  EXPECT_EQ(zelku::serialize_install_state(state_of({}, {}, 7)),
            R"({"current":null,"highestSequence":7})");
  InstallState full =
      state_of(Installed{DIR_B, "1.2.0", 12}, Installed{DIR_A, "1.1.0", 11}, 18446744073709551615u);
  EXPECT_EQ(zelku::serialize_install_state(full),
            R"({"current":{"directory":")" + DIR_B +
                R"(","version":"1.2.0","sequence":12},"previous":{"directory":")" + DIR_A +
                R"(","version":"1.1.0","sequence":11},"highestSequence":18446744073709551615})");
}

TEST_F(InstallStateTest, SaveThenLoadRoundTripsEscapedTextsWithMode0600) {
  InstallState state = state_of(Installed{DIR_A, "2.0 \"quoted\"\nline\\ \x01 /é", 3}, {}, 3);
  ASSERT_TRUE(zelku::save_install_state(dir.path(), state));
  EXPECT_NE(read_state().find(R"("2.0 \"quoted\"\nline\\ \u0001 /é")"), std::string::npos)
      << read_state();
  struct stat info {};
  ASSERT_EQ(::stat((dir / "state.json").c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits, dropping the file-type bits of st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto loaded = zelku::load_install_state(dir.path());
  ASSERT_TRUE(loaded) << loaded.error().render();
  EXPECT_EQ(*loaded, state);
}

TEST_F(InstallStateTest, AcceptedDocuments) {
  struct Case {
    std::string document;
    InstallState expected;
  } cases[] = {
      {R"({"highestSequence":4})", state_of({}, {}, 4)},
      {" \t\r\n{\"highestSequence\":4}\n ", state_of({}, {}, 4)},
      {R"({"current":null,"other":[1,{"x":null}],"more":{},"highestSequence":0})", {}},
      {R"([null,null,9])", state_of({}, {}, 9)},
      {R"({"current":[")" + DIR_A + R"(","v",2],"highestSequence":2})",
       state_of(Installed{DIR_A, "v", 2}, {}, 2)},
      {R"({"previous":{"sequence":1,"version":"\u00e9","directory":")" + DIR_B +
           R"(","x":true},"highestSequence":1})",
       state_of({}, Installed{DIR_B, "é", 1}, 1)},
  };
  for (const Case& c : cases) {
    write_state(c.document);
    auto state = zelku::load_install_state(dir.path());
    ASSERT_TRUE(state) << c.document << " -> " << state.error().render();
    EXPECT_EQ(*state, c.expected) << c.document;
  }
}

// Each fault starts with kStateDamaged and ": ", carries " at line " and the cause, and leaves the
// file byte for byte as written. The cases cover an empty file, a missing or repeated field, a
// negative value, a fraction, 2^64 (one past the u64 maximum), a string, arrays of two and four
// elements, an incomplete or wrongly typed record, and trailing text.
TEST_F(InstallStateTest, DamagedDocumentsKeepTheFileAndExplainTheCause) {
  const std::string damaged = std::string(zelku::kStateDamaged) + ": ";
  struct Case {
    std::string document;
    std::string cause;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"current":null})", "missing field `highestSequence`"},
      {R"({"current":null,"current":null,"highestSequence":1})", "duplicate field `current`"},
      {R"({"highestSequence":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"highestSequence":1.0})", "floating point `1.0`"},
      {R"({"highestSequence":18446744073709551616})", "expected u64"},
      {R"({"highestSequence":"1"})", "invalid type: string \"1\""},
      {R"([null,null])", "invalid length 2, expected struct InstallState with 3 elements"},
      {R"([null,null,1,2])", "trailing characters"},
      {R"({"current":{"directory":")" + DIR_A + R"(","version":"v"},"highestSequence":1})",
       "missing field `sequence`"},
      {R"({"current":5,"highestSequence":1})", "expected struct Installed"},
      {R"({"highestSequence":1} x)", "trailing characters"},
  };
  for (const Case& c : cases) {
    write_state(c.document);
    std::string error = load_error();
    // rfind with start 0 only looks at position 0, so this is a starts-with test.
    EXPECT_EQ(error.rfind(damaged, 0), 0u) << c.document << " -> " << error;
    EXPECT_NE(error.find(" at line "), std::string::npos) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << c.document << " -> " << error;
    EXPECT_EQ(read_state(), c.document);
  }
}

// Lengths 64 and 110 pass and 63 and 111 fail. Uppercase letters, "g" and "/" are refused, while
// 110 dashes pass. A bad name in a parsed document gives kInvalidStateDirectory rather than a
// damaged-file message.
TEST_F(InstallStateTest, DirectoryNamesMustBe64To110LowerHexOrDash) {
  struct Case {
    std::string directory;
    bool valid;
  } cases[] = {
      {std::string(64, 'f'), true},        {std::string(110, '-'), true},
      {std::string(63, 'a'), false},       {std::string(111, 'a'), false},
      {std::string(64, 'A'), false},       {std::string(63, 'a') + "g", false},
      {std::string(63, 'a') + "/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zelku::is_valid_version_directory(c.directory), c.valid) << c.directory;
    write_state(R"({"current":{"directory":")" + c.directory +
                R"(","version":"v","sequence":1},"highestSequence":1})");
    EXPECT_EQ(load_error(), c.valid ? "" : zelku::kInvalidStateDirectory) << c.directory;
  }
  // The previous record in array form is checked too, even though current is valid.
  write_state(R"({"current":[")" + DIR_A + R"(","v",1],"previous":["ABC","v",0],)" +
              R"("highestSequence":1})");
  EXPECT_EQ(load_error(), zelku::kInvalidStateDirectory);
}

// A document padded with blanks to exactly 65,535 bytes still loads. One more byte gives
// kStateInvalid instead of a parse fault.
TEST_F(InstallStateTest, SizeLimitIs65535Bytes) {
  std::string document = R"({"highestSequence":5})";
  document.resize(65'535, ' ');
  write_state(document);
  auto state = zelku::load_install_state(dir.path());
  ASSERT_TRUE(state) << state.error().render();
  EXPECT_EQ(state->highestSequence, 5u);

  document.push_back(' ');
  write_state(document);
  EXPECT_EQ(load_error(), zelku::kStateInvalid);
}

TEST_F(InstallStateTest, LinksAndUnreadableFilesAreErrors) {
  fs::create_directory(dir / "state.json");
  // A directory in place of the file gives the system's EISDIR text (error 21).
  EXPECT_EQ(load_error(), "Is a directory (os error 21)");
  fs::remove(dir / "state.json");

  write_state(R"({"highestSequence":1})");
  fs::rename(dir / "state.json", dir / "real.json");
  fs::create_symlink(dir / "real.json", dir / "state.json");
  EXPECT_EQ(load_error(), zelku::kSymlinkRefused);
  // Saving refuses the same link, so the link's target is never overwritten.
  zelku::Status saved = zelku::save_install_state(dir.path(), {});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().render(), zelku::kSymlinkRefused);
}

// FileSizeLimit(8) lives only inside the lambda, so the limit ends before the checks. The new
// document is longer than 8 bytes, so the write fails with EFBIG (27), and the message starts with
// that text and the path.
TEST_F(InstallStateTest, FailedSaveLeavesTheOldDocumentAndPassesTheErrorOnUnchanged) {
  write_state(R"({"highestSequence":1})");
  zelku::Status saved = [&] {
    FileSizeLimit limit(8);
    return zelku::save_install_state(dir.path(), state_of(Installed{DIR_A, "2.0", 2}, {}, 2));
  }();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().render().rfind("File too large (os error 27) at path \"", 0), 0u)
      << saved.error().render();
  EXPECT_EQ(read_state(), R"({"highestSequence":1})");
  // Exactly one entry remains, state.json itself, so the failed save leaves no extra file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
