// The start-up removal of a folder move's recorded temporary folder: a well-formed record naming a
// real folder of the move's own shape is acted on; any other record is dropped and nothing else is
// touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/move_leftover.hpp"
#include "core/move_record.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;
using test::write_file;

// The leftover folder name the accepted cases use. The refused cases change its prefix, its
// leading dot, its case, its characters and the length of its six-character suffix, so that each
// one differs from this shape in one way only.
const std::string NAME = ".zelku-move-aB3xY9";
// An upper bound for the removal thread under load; reaching it fails the test.
constexpr auto PATIENCE = 60s;

// A data folder, a current library, a parent folder of the user's with a neighbour in it, and a
// folder outside that links may lead to.
struct Scene {
  // Only the data folder, the library, the neighbour photo and the outside file are made here.
  // Each test creates the leftover itself. Without make_leftover the parent folder holds only
  // "photos".
  Scene() {
    fs::create_directories(data);
    fs::create_directories(library / "versions");
    write_file(parent / "photos" / "holiday.jpg", "mine");
    write_file(outside / "kept", "outside");
  }

  // A half-copied library: a file, empty folders, and a link leading out of it.
  void make_leftover(const fs::path& folder) const {
    // The partial file sits deep in the copy, so removing the folder whole means descending
    // through several levels.
    write_file(folder / "versions" / "v" / "game" / "data.bin", "partial");
    fs::create_directories(folder / "staging");
    // The link "out" leads to the outside folder. A removal that followed it would delete
    // outside/kept, which the first test reads back as "outside".
    fs::create_directory_symlink(outside, folder / "versions" / "v" / "game" / "out");
  }
  fs::path record() const { return data / MOVE_RECORD_FILE_NAME; }
  void write_record(std::string_view text) const { write_file(record(), text); }
  // has_record uses symlink_status, so a record that is itself a link, dangling or not, still
  // counts as present. The error_code stops a missing record from throwing.
  bool has_record() const {
    std::error_code error;
    return fs::symlink_status(record(), error).type() != fs::file_type::not_found;
  }
  // Every entry below the scene but the record, links not followed.
  std::set<std::string> entries() const {
    // The record is left out because every case expects it to go. The before-and-after comparison
    // therefore sees only whether anything else changed. recursive_directory_iterator does not
    // follow directory links by default, so nothing reached through "out" or "linked" is listed.
    std::set<std::string> found;
    for (auto it = fs::recursive_directory_iterator(dir.path());
         it != fs::recursive_directory_iterator(); ++it)
      if (it->path() != record()) found.insert(it->path().lexically_relative(dir.path()));
    return found;
  }
  // This reads the scene's current data and library fields, so cases that reassign s.library or
  // s.data before the run change what the removal must spare.
  void run() const { remove_move_leftover(data, library); }

  test::TempDir dir;
  fs::path data = dir / "data";
  fs::path library = dir / "old" / "myrrowzelku";
  fs::path parent = dir / "parent";
  fs::path outside = dir / "outside";
  fs::path leftover = parent / NAME;
};

// The start-up removal has ended once it lets go of the permit.
bool removal_ended() {
  // Polls try_acquire every 10 ms until PATIENCE has passed. It returns false on timeout, so a
  // stuck removal fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (!MoveRecordPermit::try_acquire()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// symlink_status does not follow links, so a removed link counts as gone even if its target
// remains.
bool gone(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

TEST(MoveLeftover, RecordedTemporaryFolderIsRemovedWithoutFollowingItsLinks) {
  Scene scene;
  scene.make_leftover(scene.leftover);
  // The record is the bare absolute path with no line feed; the refused cases show that one
  // trailing line feed is enough to drop it.
  scene.write_record(scene.leftover.native());
  scene.run();
  EXPECT_TRUE(gone(scene.leftover));
  EXPECT_FALSE(scene.has_record());
  EXPECT_EQ(read_file(scene.outside / "kept"), "outside");
  EXPECT_EQ(read_file(scene.parent / "photos" / "holiday.jpg"), "mine");
}

// The recorded folder is missing while its parent exists and holds a finished library. Unlike the
// unplugged-drive case below, where the parent itself is absent, this record is dropped.
TEST(MoveLeftover, RecordOfAFolderAlreadyRenamedIntoPlaceIsDroppedAndTheLibraryKept) {
  Scene scene;
  write_file(scene.parent / "myrrowzelku" / "state.json", "{}");
  scene.write_record(scene.leftover.native());
  const std::set<std::string> before = scene.entries();
  scene.run();
  EXPECT_FALSE(scene.has_record());
  EXPECT_EQ(scene.entries(), before);
}

TEST(MoveLeftover, RefusedRecordsAreDroppedAndNothingElseIsTouched) {
  struct Case {
    const char* name;
    // Lays out the scene and gives the record's text.
    std::function<std::string(Scene&)> arrange;
  };
  // Builds a full leftover under another name and records that name, so only the name can be the
  // reason for refusal.
  const auto named = [](const std::string& name) {
    return [name](Scene& s) {
      s.make_leftover(s.parent / name);
      return (s.parent / name).native();
    };
  };
  // Builds the real leftover at its proper place and records a different spelling of a path to it.
  // Only the spelling of the record can be the reason for refusal.
  const auto text = [](std::function<std::string(const Scene&)> of) {
    return [of](Scene& s) {
      s.make_leftover(s.leftover);
      return of(s);
    };
  };
  const std::vector<Case> cases = {
      {"a link to a folder",
       [](Scene& s) {
         s.make_leftover(s.dir / "elsewhere" / NAME);
         // The recorded path is itself a link to a real leftover of the right shape elsewhere.
         fs::create_directory_symlink(s.dir / "elsewhere" / NAME, s.leftover);
         return s.leftover.native();
       }},
      {"a link among its parents",
       [](Scene& s) {
         s.make_leftover(s.leftover);
         // The leftover is real, but the recorded path reaches its parent through the link
         // "linked".
         fs::create_directory_symlink(s.parent, s.dir / "linked");
         return (s.dir / "linked" / NAME).native();
       }},
      {"a file",
       [](Scene& s) {
         write_file(s.leftover, "not a folder");
         return s.leftover.native();
       }},
      {"another prefix", named(".zelku-mover-aB3xY9")},
      {"no leading dot", named("zelku-move-aB3xY9")},
      {"upper case", named(".Zelku-move-aB3xY9")},
      {"five characters", named(".zelku-move-aB3xY")},
      {"seven characters", named(".zelku-move-aB3xY9Z")},
      {"a character outside the set", named(".zelku-move-aB3x-9")},
      {"a finished library", named("myrrowzelku")},
      {"a \"..\" part", text([](const Scene& s) {
         // "sub" exists so that parent/sub/.. leads to the parent on disk as well as lexically.
         fs::create_directories(s.parent / "sub");
         return (s.parent / "sub" / ".." / NAME).native();
       })},
      {"a \".\" part", text([](const Scene& s) { return (s.parent / "." / NAME).native(); })},
      {"a doubled separator", text([](const Scene& s) { return s.parent.native() + "//" + NAME; })},
      {"a trailing separator", text([](const Scene& s) { return s.leftover.native() + "/"; })},
      {"a line feed after it", text([](const Scene& s) { return s.leftover.native() + "\n"; })},
      {"a NUL inside",
       text([](const Scene& s) { return s.leftover.native() + std::string(1, '\0') + "x"; })},
      {"relative", text([](const Scene&) { return "parent/" + NAME; })},
      {"empty", text([](const Scene&) { return std::string(); })},
      {"longer than a path",
       text([](const Scene& s) { return s.leftover.native() + std::string(4096, '/'); })},
      {"the current library",
       [](Scene& s) {
         // The library is the recorded folder itself.
         s.library = s.leftover;
         s.make_leftover(s.leftover);
         return s.leftover.native();
       }},
      {"a folder holding the library",
       [](Scene& s) {
         // The recorded folder holds the current library one level down.
         s.library = s.leftover / "myrrowzelku";
         s.make_leftover(s.leftover);
         fs::create_directories(s.library / "versions");
         return s.leftover.native();
       }},
      {"a folder inside the library",
       [](Scene& s) {
         s.make_leftover(s.library / NAME);
         return (s.library / NAME).native();
       }},
      {"a folder holding the data folder",
       [](Scene& s) {
         s.make_leftover(s.leftover);
         // The data folder is moved inside the recorded folder after the leftover is built.
         s.data = s.leftover / "games.myrrowzelku.launcher";
         fs::create_directories(s.data);
         return s.leftover.native();
       }},
  };
  for (const Case& c : cases) {
    Scene scene;
    const std::string record = c.arrange(scene);
    scene.write_record(record);
    // Taken after every case has built its layout, so the comparison covers the refused folder
    // too.
    const std::set<std::string> before = scene.entries();
    scene.run();
    // An unchanged entry set means even the refused folder survives whole.
    EXPECT_EQ(scene.entries(), before) << c.name;
    EXPECT_FALSE(scene.has_record()) << c.name;
  }
}

TEST(MoveLeftover, RecordThatIsALinkIsDroppedWithoutReadingWhatItLeadsTo) {
  Scene scene;
  scene.make_leftover(scene.leftover);
  // "planted" names the real leftover. A removal that read the record through the link would
  // delete a folder that the unchanged entries show is kept.
  write_file(scene.dir / "planted", scene.leftover.native());
  fs::create_symlink(scene.dir / "planted", scene.record());
  const std::set<std::string> before = scene.entries();
  scene.run();
  EXPECT_FALSE(scene.has_record());
  EXPECT_EQ(scene.entries(), before);
}

TEST(MoveLeftover, RecordIsKeptWhileItsFolderCannotBeReachedOrRemovedWhole) {
  Scene unplugged;
  // The parent "unplugged drive" does not exist, and the record is kept for it.
  unplugged.write_record((unplugged.dir / "unplugged drive" / NAME).native());
  unplugged.run();
  EXPECT_TRUE(unplugged.has_record()) << "a drive that is not connected now may come back";

  Scene stuck;
  stuck.make_leftover(stuck.leftover);
  // The folder that is made 0555 below keeps "file" from being unlinked by anyone who is not
  // privileged, so the folder cannot go whole.
  write_file(stuck.leftover / "read-only" / "file", "x");
  stuck.write_record(stuck.leftover.native());
  // Runs as "nobody" when the tests run as root, so the scene becomes nobody's.
  if (::geteuid() == 0) {
    // lchown changes the links themselves rather than their targets, so the outside folder keeps
    // its owner.
    ASSERT_EQ(::lchown(stuck.dir.path().c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::recursive_directory_iterator(stuck.dir.path()))
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
  }
  fs::permissions(stuck.leftover / "read-only", fs::perms(0555));
  EXPECT_TRUE(test::run_unprivileged([&] {
    stuck.run();
    // Passes only if the file survived and the record stayed with it.
    return fs::exists(stuck.leftover / "read-only" / "file") && stuck.has_record();
  })) << "the record went while part of its folder stayed";
}

TEST(MoveLeftover, StartUpRemovalWaitsForNoMoveAndRunsOnItsOwnThread) {
  Scene scene;
  scene.make_leftover(scene.leftover);
  scene.write_record(scene.leftover.native());
  {
    // A move holds the permit: the record is its own, not a leftover.
    MoveRecordPermit move = MoveRecordPermit::acquire();
    // Called while the permit is held, so the checks right after it see the leftover and the
    // record untouched.
    start_move_leftover_removal(scene.data, scene.library);
    EXPECT_TRUE(fs::exists(scene.leftover));
    EXPECT_TRUE(scene.has_record());
  }
  start_move_leftover_removal(scene.data, scene.library);
  // Waits for the permit to come free before checking, because the removal ends on another thread.
  ASSERT_TRUE(removal_ended()) << "the removal thread never let go of the permit";
  EXPECT_FALSE(scene.has_record());
  EXPECT_TRUE(gone(scene.leftover));
}

}  // namespace
}  // namespace zelku
