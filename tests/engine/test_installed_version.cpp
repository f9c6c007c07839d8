/*
 * Tests verify_installed_version against one installed version laid out from a real signed
 * release, with each case damaging the game folder or the stored manifest and comparing the exact
 * rendered result. The fixture builds the release, derives a linux-x86_64 LauncherContext from its
 * config, and lays the version out under library/versions/NAME, with game beside manifest.json.
 * Table-driven tests reinstall from scratch before every case so damage never carries into the
 * next one. Further tests cover the stored-manifest size limit, a platform mismatch, which folder
 * names are accepted, links in the path, pausing and loading the stored manifest.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include "engine/installed_version.hpp"
#include "engine/release_fetch.hpp"
#include "support/files.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;
using test::random_bytes;
using test::read_file;
using test::write_file;

// Sixty-four lowercase letters, a dash and sixteen more characters: a name that resolve_game_dir
// accepts, as VersionFolderNames shows.
const std::string NAME = std::string(64, 'a') + "-18a2b3c4d5e6f708";

// Maps success to the word "verified" so that a pass and every failure compare as a single string.
std::string render(const Status& status) { return status ? "verified" : status.error().render(); }

// One installed version laid out as the install pipeline leaves it, from a real signed release.
class InstalledVersion : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 300,000-byte file, an empty file, a directory and two links, one to a file and one to a
    // directory, so each kind of entry the verifier walks is present.
    builder_.add_executable()
        .add_file("data/a.bin", random_bytes(300'000, 1))
        .add_file("data/empty.txt", "")
        .add_directory("sub")
        .add_link("current", "data/a.bin")
        .add_link("to-sub", "sub");
    release_ = builder_.build();
    context_ = make_context(builder_.release_config("https://127.0.0.1:9/"));
    install(release_);
  }

  LauncherContext make_context(const ReleaseConfig& config) {
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // a failed build marks the test failed and the code goes on.
    Result<LauncherContext> context = build_launcher_context(library(), config, "linux-x86_64");
    EXPECT_TRUE(context.ok());
    return std::move(context).value();
  }

  fs::path library() const { return dir_ / "library"; }
  fs::path version_dir() const { return library() / "versions" / NAME; }
  fs::path game() const { return version_dir() / "game"; }

  void install(const test::BuiltRelease& release) {
    test::lay_out_installed_version(version_dir(), release);
  }

  // Verifies the fixture's version by name; each test first changes context_ or the files on disk.
  Status verify() { return verify_installed_version(context_, NAME); }

  test::TempDir dir_;
  test::ReleaseBuilder builder_{dir_ / "server"};
  test::BuiltRelease release_;
  LauncherContext context_;
};

TEST_F(InstalledVersion, GameFolderTampering) {
  const std::string a = "data/a.bin";
  struct Case {
    const char* name;
    std::function<void(const fs::path& game)> tamper;
    std::string result;
  };
  // Content damage (a changed byte, a shorter file or a longer one) gives one message naming the
  // relative path, while a missing or wrong kind of entry surfaces the operating system's error
  // text.
  const std::string damaged_a = "A game file is missing or damaged: data/a.bin. Use Repair files.";
  const std::string link_damaged = "A game symbolic link is damaged. Use Repair files.";
  // Extra files and changed permission bits still verify: only the listed content and links decide
  // the result.
  const std::vector<Case> cases = {
      {"intact", [](const fs::path&) {}, "verified"},
      {"extra file", [](const fs::path& g) { write_file(g / "extra.txt", "x"); }, "verified"},
      {"modes changed",
       [](const fs::path& g) { fs::permissions(g / "Myrrow Zelku.x86_64", fs::perms(0600)); },
       "verified"},
      {"one byte changed",
       [&](const fs::path& g) {
         std::fstream file(g / a, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(150'000);
         // XOR with a nonzero constant ensures the byte at offset 150,000 differs from the
         // original while the file size stays the same.
         file.put('\x5a' ^ release_.file_content(a)[150'000]);
       },
       damaged_a},
      {"truncated", [&](const fs::path& g) { fs::resize_file(g / a, 299'999); }, damaged_a},
      {"longer",
       [&](const fs::path& g) { std::ofstream(g / a, std::ios::app | std::ios::binary) << 'x'; },
       damaged_a},
      {"deleted", [&](const fs::path& g) { fs::remove(g / a); },
       "No such file or directory (os error 2)"},
      {"folder in its place",
       [&](const fs::path& g) {
         fs::remove(g / a);
         fs::create_directory(g / a);
       },
       "Is a directory (os error 21)"},
      {"replaced by a link to an identical copy",
       [&](const fs::path& g) {
         fs::rename(g / a, g / "copy.bin");
         // Even a link to byte-identical content is refused, because a link where the manifest
         // lists a file fails before any content is compared.
         fs::create_symlink("../copy.bin", g / a);
       },
       "Installation path contains a symbolic link. Choose a normal local folder."},
      {"link retargeted inside the game",
       [](const fs::path& g) {
         fs::remove(g / "current");
         // The new target still lies inside the game folder, but it differs from the manifest's
         // target, so the link counts as damaged.
         fs::create_symlink("data/empty.txt", g / "current");
       },
       link_damaged},
      {"link replaced by a file",
       [](const fs::path& g) {
         fs::remove(g / "current");
         // A regular file where a link belongs surfaces as the operating system's invalid-argument
         // error.
         write_file(g / "current", "x");
       },
       "Invalid argument (os error 22)"},
      {"link missing", [](const fs::path& g) { fs::remove(g / "current"); },
       "No such file or directory (os error 2)"},
      {"link text unchanged but leading outside",
       [&](const fs::path& g) {
         fs::create_directory(dir_ / "outside");
         fs::remove(g / "sub");
         // Once "sub" becomes a link leading outside, "to-sub" keeps its stored text "sub" but
         // resolves outside the game folder, so the verifier judges where a link leads, not only
         // its text.
         fs::create_symlink(dir_ / "outside", g / "sub");
       },
       link_damaged},
  };
  for (const Case& c : cases) {
    // A fresh install before each case keeps the cases independent.
    fs::remove_all(version_dir());
    install(release_);
    c.tamper(game());
    EXPECT_EQ(render(verify()), c.result) << c.name;
  }
}

TEST_F(InstalledVersion, StoredManifestRefusals) {
  const fs::path stored = version_dir() / "manifest.json";
  test::ReleaseBuilder other_key(dir_ / "other");
  other_key.add_executable();
  const std::string foreign = serialize_envelope(other_key.build().envelope);

  Envelope bad_signature = release_.envelope;
  // Swapping between '0' and '1' changes that character whatever it held before.
  bad_signature.signature[10] = bad_signature.signature[10] == '0' ? '1' : '0';

  struct Case {
    const char* name;
    std::function<void()> tamper;
    // Only a prefix of the result is compared, because some messages carry further detail; the
    // "not an envelope" case fixes only "invalid".
    std::string start;
  };
  const std::vector<Case> cases = {
      {"missing", [&] { fs::remove(stored); }, "No such file or directory (os error 2)"},
      {"signed by another key", [&] { write_file(stored, foreign); },
       "Release signature is invalid. No game files were changed."},
      {"signature changed", [&] { write_file(stored, serialize_envelope(bad_signature)); },
       "Release signature is invalid. No game files were changed."},
      {"not an envelope", [&] { write_file(stored, "[1]"); }, "invalid"},
      {"a link",
       [&] {
         fs::rename(stored, dir_ / "elsewhere.json");
         fs::create_symlink(dir_ / "elsewhere.json", stored);
       },
       "Installation path contains a symbolic link. Choose a normal local folder."},
  };
  for (const Case& c : cases) {
    fs::remove_all(version_dir());
    install(release_);
    c.tamper();
    const std::string result = render(verify());
    EXPECT_EQ(result.substr(0, c.start.size()), c.start) << c.name << ": " << result;
  }
}

TEST_F(InstalledVersion, StoredManifestSizeIsJudgedBeforeReading) {
  const fs::path stored = version_dir() / "manifest.json";
  std::string document = serialize_envelope(release_.envelope);
  // Pads to exactly MAX_RELEASE_RESPONSE bytes, the largest size that is still accepted.
  document.resize(MAX_RELEASE_RESPONSE, ' ');  // trailing white space keeps it valid
  write_file(stored, document);
  EXPECT_EQ(render(verify()), "verified");

  // One byte over the limit gets its own message rather than a parse error, so the size is judged
  // before the content.
  document.push_back(' ');
  write_file(stored, document);
  EXPECT_EQ(render(verify()), "Stored manifest is too large.");
}

TEST_F(InstalledVersion, ManifestForAnotherPlatformFails) {
  // Sharing the keys keeps the signature valid, so the refusal comes from the platform mismatch
  // alone.
  test::ReleaseBuilder builder(dir_ / "server2", builder_.keys());
  builder.settings().platform = "macos-x86_64";
  builder.add_executable();
  write_file(version_dir() / "manifest.json", serialize_envelope(builder.build().envelope));
  EXPECT_EQ(render(verify()), "This release does not match this launcher, platform or channel.");
}

TEST_F(InstalledVersion, VersionFolderNames) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // Lengths from 64 to 110 characters pass, and 63 or 111 fail; uppercase is refused, as is any
  // name containing a slash, including a "../" prefix.
  const std::vector<Case> cases = {
      {NAME, true},
      {std::string(64, 'f'), true},
      {std::string(110, '-'), true},
      {std::string(63, 'a'), false},
      {std::string(111, 'a'), false},
      {std::string(64, 'A'), false},
      {std::string(62, 'a') + "/.", false},
      {"../" + std::string(64, 'a'), false},
  };
  for (const Case& c : cases) {
    Result<fs::path> dir = resolve_game_dir(library(), c.name);
    EXPECT_EQ(dir.ok(), c.accepted) << c.name;
    if (dir) {
      EXPECT_EQ(*dir, library() / "versions" / c.name / "game");
    } else {
      EXPECT_EQ(dir.error().render(), "Invalid installation directory.");
    }
  }
  // verify refuses a bad name with the same message that resolve_game_dir gives.
  EXPECT_EQ(render(verify_installed_version(context_, std::string(64, 'A'))),
            "Invalid installation directory.");
}

TEST_F(InstalledVersion, LinkedVersionFolderIsRefused) {
  fs::rename(version_dir(), dir_ / "real-version");
  // A link in place of the version folder itself is refused, not only links inside game.
  fs::create_symlink(dir_ / "real-version", version_dir());
  EXPECT_EQ(render(verify()),
            "Installation path contains a symbolic link. Choose a normal local folder.");
}

TEST_F(InstalledVersion, PauseStopsBeforeTheNextFile) {
  // With the pause flag set before the call, verification returns the pause message instead of a
  // verdict.
  context_.paused->store(true);
  EXPECT_EQ(render(verify()),
            "Download paused. Verified chunks are saved; choose Resume to continue.");
}

TEST_F(InstalledVersion, LoadStoredManifestGivesTheSignedManifest) {
  // The manifest carried in the stored signed envelope must equal the one the builder signed.
  Result<Manifest> manifest = load_stored_manifest(context_, NAME);
  ASSERT_TRUE(manifest.ok()) << manifest.error().render();
  EXPECT_EQ(*manifest, release_.manifest);
}

}  // namespace
}  // namespace zelku::engine
