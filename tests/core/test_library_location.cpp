/*
 * Tests choose_library_folder, which reads data/library-location.json or falls back to
 * data/library when that file is absent. A saved path is returned exactly as written and need not
 * exist. The document may be an object with only a path member or a one-element array, and it may
 * be at most 16,383 bytes. Relative or empty paths, parse faults, unreadable files, and symbolic
 * links in the file, the data folder or the chosen path all give errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/library_location.hpp"
#include "platform/path_guard.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using zelku::test::TempDir;

namespace {

class LibraryLocationTest : public ::testing::Test {
 protected:
  void write_preference(const std::string& text) {
    // Binary mode writes the text byte for byte, and the temporary stream is closed by the end of
    // the statement.
    std::ofstream(data / "library-location.json", std::ios::binary) << text;
  }

  // {"path":"<path>"} padded with blanks to exactly `size` bytes.
  static std::string padded(const std::string& path, std::size_t size) {
    std::string document = "{\"path\":\"" + path + "\"}";
    document.resize(size, ' ');
    return document;
  }

  TempDir dir;
  fs::path data = dir / "data";
  fs::path chosen = dir / "games";

  // Both folders exist, so the chosen path and the link tests have a real directory to point at.
  void SetUp() override {
    fs::create_directory(data);
    fs::create_directory(chosen);
  }
};

}  // namespace

// Without the preference file, the result is data/library, and the folder is not created.
TEST_F(LibraryLocationTest, WithoutPreferenceTheDefaultFolderIsUsedAndNothingIsCreated) {
  auto folder = zelku::choose_library_folder(data);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, data / "library");
  EXPECT_FALSE(fs::exists(data / "library"));
}

// The trailing "//" is kept verbatim. The array form gives a path that does not exist, and it is
// accepted.
TEST_F(LibraryLocationTest, SavedPathIsKeptAsWrittenAndNeedNotExist) {
  write_preference("{\"path\":\"" + chosen.string() + "//\"}");
  auto folder = zelku::choose_library_folder(data);
  ASSERT_TRUE(folder) << folder.error().render();
  EXPECT_EQ(folder->string(), chosen.string() + "//");

  write_preference("[\"/media/unplugged/games\"]");
  folder = zelku::choose_library_folder(data);
  ASSERT_TRUE(folder) << folder.error().render();
  EXPECT_EQ(*folder, "/media/unplugged/games");
}

// A document of exactly 16,383 bytes loads. At 16,384 bytes it is refused with kInvalidPreference
// instead of being parsed.
TEST_F(LibraryLocationTest, SizeLimitIs16383Bytes) {
  write_preference(padded(chosen.string(), 16'383));
  auto read = zelku::choose_library_folder(data);
  ASSERT_TRUE(read) << read.error().render();
  EXPECT_EQ(*read, chosen);

  write_preference(padded(chosen.string(), 16'384));
  auto refused = zelku::choose_library_folder(data);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().render(), zelku::kInvalidPreference);
}

// Relative and empty paths give kInvalidPreference, and the other documents give their parse
// cause. Unlike state.json, an unknown member is refused here, and a document of whitespace only
// is an EOF fault.
TEST_F(LibraryLocationTest, BadDocumentsFailStartUp) {
  struct Case {
    std::string document;
    std::string fault;
  } cases[] = {
      {R"({"path":"relative/games"})", std::string(zelku::kInvalidPreference)},
      {R"({"path":""})", std::string(zelku::kInvalidPreference)},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value"},
      {R"({"path":"/g","other":1})", "unknown field `other`, expected `path`"},
      {R"({"path":"/g","path":"/h"})", "duplicate field `path`"},
      {R"({})", "missing field `path`"},
      {R"({"path":5})", "invalid type: integer `5`"},
      {R"({"path":"/g"} {})", "trailing characters"},
  };
  for (const Case& c : cases) {
    write_preference(c.document);
    auto folder = zelku::choose_library_folder(data);
    ASSERT_FALSE(folder) << c.document;
    EXPECT_NE(folder.error().render().find(c.fault), std::string::npos)
        << c.document << " -> " << folder.error().render();
  }
}

TEST_F(LibraryLocationTest, SymbolicLinksAreRefused) {
  // The preference file itself is a link.
  std::ofstream(dir / "elsewhere.json") << "{\"path\":\"" + chosen.string() + "\"}";
  fs::create_symlink(dir / "elsewhere.json", data / "library-location.json");
  auto linked_file = zelku::choose_library_folder(data);
  ASSERT_FALSE(linked_file);
  EXPECT_EQ(linked_file.error().render(), zelku::kSymlinkRefused);

  // The data folder is reached through a link.
  fs::create_directory_symlink(data, dir / "data-link");
  auto linked_data = zelku::choose_library_folder(dir / "data-link");
  ASSERT_FALSE(linked_data);
  EXPECT_EQ(linked_data.error().render(), zelku::kSymlinkRefused);

  // The chosen folder's path holds a link.
  fs::remove(data / "library-location.json");
  fs::create_directory_symlink(chosen, dir / "games-link");
  // The last component "sub" need not exist. The link earlier in the path is enough for a refusal.
  write_preference("{\"path\":\"" + (dir / "games-link" / "sub").string() + "\"}");
  auto linked_choice = zelku::choose_library_folder(data);
  ASSERT_FALSE(linked_choice);
  EXPECT_EQ(linked_choice.error().render(), zelku::kSymlinkRefused);
}

// A directory in place of the preference file gives the system's EISDIR text (error 21).
TEST_F(LibraryLocationTest, APreferenceThatCannotBeReadReportsTheSystemError) {
  fs::create_directory(data / "library-location.json");
  auto folder = zelku::choose_library_folder(data);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().render(), "Is a directory (os error 21)");
}
