/*
 * Exercises the library move. A folder picker chooses a new parent, and the current version is
 * copied into a temporary folder beside the destination. That folder is then renamed into place,
 * and the saved location and the shared launcher context switch to it. The fixture lays out a
 * library holding two versions, a download cache and a state file, then drives move_library with
 * injected picker, progress and free-space services. Tests cover the successful switch, refusals
 * before any copy, failures during the copy, a process ended mid-copy with its recorded leftover,
 * and failures after the rename that keep the old folder active. The bounded file copy and the
 * location document's escaping are also checked.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/install_state.hpp"
#include "core/launcher_log.hpp"
#include "core/library_location.hpp"
#include "core/move_leftover.hpp"
#include "core/move_record.hpp"
#include "library/file_copy.hpp"
#include "library/move_library.hpp"
#include "platform/unique_fd.hpp"
#include "support/files.hpp"
#include "support/release_builder.hpp"
#include "support/running_game.hpp"
#include "support/temp_dir.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using test::random_bytes;
using test::read_file;
using test::write_file;

// Directory names of the two installed versions; CURRENT is recorded as current and is the only
// one a move carries over.
const std::string CURRENT = std::string(64, 'c') + "-18a2b3c4d5e6f708";
const std::string PREVIOUS = std::string(64, 'b') + "-18a2b3c4d5e6f700";
// Default free space reported to the move (2^40 bytes), large enough that only the margin tests
// run short.
constexpr std::uint64_t PLENTY = 1ull << 40;

// Flattens a move reply to one string: the error text on failure, the serialised game status on
// success, or "null" when the move did nothing, as with a cancelled picker.
std::string render(const Result<std::optional<engine::GameStatus>>& reply) {
  if (!reply) return reply.error().render();
  return *reply ? engine::serialize_game_status(**reply) : "null";
}

// A library at <tmp>/old/myrrowzelku with a current and a previous version recorded in state.json,
// a data folder that names it, and a parent folder to move it to.
class LibraryMove : public ::testing::Test {
 protected:
  // The release mixes an executable, a large data file, an empty file, a script marked executable,
  // an empty directory and a relative symbolic link, so the copy is checked against each kind of
  // entry.
  void SetUp() override {
    builder_.add_executable()
        .add_file("data/a.bin", random_bytes(200'000, 7))
        .add_file("data/empty.txt", "")
        .add_file("bin/tool", "#!/bin/sh\n", true)
        .add_directory("saves")
        .add_link("current", "data/a.bin");
    release_ = builder_.build();
    lay_out_library(old_library());
    fs::create_directories(data_dir());
    fs::create_directories(parent());
    // The shared state starts rooted at the old library; shared_root reads it back to tell whether
    // a move switched it.
    state_ = std::make_shared<LauncherState>(data_dir(), context_for(old_library()));
  }

  LauncherContext context_for(const fs::path& root) {
    return build_launcher_context(root, builder_.release_config("https://127.0.0.1:9/"),
                                  "linux-x86_64")
        .value();
  }

  void lay_out_library(const fs::path& library) {
    test::lay_out_installed_version(library / "versions" / CURRENT, release_);
    test::lay_out_installed_version(library / "versions" / PREVIOUS, release_);
    fs::create_directories(library / "downloads");
    write_file(library / "downloads" / "cached", "chunk");
    // State with a previous version and highestSequence 9, above both versions' sequences, so the
    // tests can see which parts survive the move.
    const InstallState recorded{.current = Installed{CURRENT, "1.0.0", 7},
                                .previous = Installed{PREVIOUS, "0.9.0", 6},
                                .highestSequence = 9};
    ASSERT_TRUE(save_install_state(library, recorded).ok());
  }

  fs::path data_dir() const { return dir_ / "data"; }
  fs::path old_library() const { return dir_ / "old" / "myrrowzelku"; }
  fs::path parent() const { return dir_ / "new parent"; }
  fs::path destination() const { return parent() / "myrrowzelku"; }
  fs::path location_file() const { return data_dir() / "library-location.json"; }
  fs::path record_file() const { return data_dir() / MOVE_RECORD_FILE_NAME; }

  // Runs one move the way the launcher does: it takes the operation guard, snapshots the context
  // and hands both to move_library along with the test doubles. Passing nullopt as picked plays a
  // cancelled picker.
  Result<std::optional<engine::GameStatus>> move(std::optional<fs::path> picked) {
    Result<OperationGuard> guard = begin_operation(*state_);
    EXPECT_TRUE(guard.ok());
    MoveServices services{
        .pick_folder = [picked](const std::string& title) -> Result<std::optional<fs::path>> {
          EXPECT_EQ(title, "Choose a folder");
          return picked;
        },
        .events =
            [this](std::string_view event, const std::string& payload) {
              EXPECT_EQ(event, "install-progress");
              events_.push_back(payload);
              // Lets a test act between copy steps. An event is sent once before the copy and
              // again after each file.
              if (on_event_) on_event_();
            },
        .free_space = [this](const fs::path&) -> Result<std::uint64_t> { return free_space_; }};
    Result<LauncherContext> copy = snapshot_context(*state_);
    EXPECT_TRUE(copy.ok());
    auto reply = move_library(*state_, std::move(copy).value(), services, "Choose a folder",
                              std::move(guard).value());
    // Whatever path move_library took, the guard it was handed must be released by the time it
    // returns.
    EXPECT_FALSE(state_->operation_running->load()) << "the busy flag outlived the move";
    return reply;
  }

  fs::path shared_root() { return (*state_->context.lock())->root; }
  // The log file only appears once something is logged, so a missing file reads as empty.
  std::string old_log() {
    std::error_code error;
    return fs::exists(old_library() / LOG_FILE_NAME, error)
               ? read_file(old_library() / LOG_FILE_NAME)
               : "";
  }
  // Nothing but the user's own folders is left in the parent: no temporary folder, no copy.
  void expect_parent_untouched() {
    EXPECT_TRUE(fs::is_empty(parent())) << "leftovers in the destination's parent";
    EXPECT_FALSE(fs::exists(location_file()));
    EXPECT_FALSE(fs::exists(record_file())) << "the temporary folder's record outlived it";
    EXPECT_EQ(shared_root(), old_library());
  }

  test::TempDir dir_;
  test::ReleaseBuilder builder_{dir_ / "server"};
  test::BuiltRelease release_;
  std::shared_ptr<LauncherState> state_;
  // Payloads of every install-progress event, in the order they were sent.
  std::vector<std::string> events_;
  std::function<void()> on_event_;
  // Value the free_space service returns; tests lower it to reach the required amount exactly.
  std::uint64_t free_space_ = PLENTY;
};

TEST_F(LibraryMove, MovesTheCurrentVersionAndSwitchesToIt) {
  // Adds the set-user-id and set-group-id bits to 0755, so the check below shows the copy drops
  // them.
  fs::permissions(old_library() / "versions" / CURRENT / "game" / "bin/tool", fs::perms(06755));
  // Kept to prove that the old library's state file is left byte for byte as it was.
  const std::string old_state = read_file(old_library() / "state.json");

  const auto reply = move(parent());

  const std::string dest = destination().string();
  EXPECT_EQ(render(reply), "{\"installed\":\"1.0.0\",\"installPath\":\"" + dest +
                               "\",\"configured\":true,\"platform\":\"linux-x86_64\","
                               "\"running\":false}");
  EXPECT_EQ(read_file(location_file()), "{\"path\":\"" + dest + "\"}");
  // The location file is created readable and writable by its owner only.
  EXPECT_EQ((fs::status(location_file()).permissions() & fs::perms::all), fs::perms(0600));
  EXPECT_EQ(shared_root(), destination());

  // Only the current version, empty work folders and a state without the previous version.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(destination()))
    entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  // The previous version and the download cache are not carried over; downloads and staging are
  // recreated empty.
  EXPECT_EQ(entries, (std::vector<std::string>{"downloads", "staging", "state.json", "versions"}));
  EXPECT_TRUE(fs::is_empty(destination() / "downloads"));
  EXPECT_TRUE(fs::is_empty(destination() / "staging"));
  // The rewritten state drops the previous version but keeps highestSequence 9 from the old state.
  EXPECT_EQ(read_file(destination() / "state.json"),
            "{\"current\":{\"directory\":\"" + CURRENT +
                "\",\"version\":\"1.0.0\",\"sequence\":7},\"highestSequence\":9}");
  EXPECT_EQ(fs::directory_iterator(destination() / "versions")->path().filename(), CURRENT);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(destination() / "versions"), fs::directory_iterator()),
      1);

  const fs::path game = destination() / "versions" / CURRENT / "game";
  EXPECT_EQ(read_file(game / "data/a.bin"), release_.file_content("data/a.bin"));
  // The relative link is copied as a link with the same target text, not as the file it points to.
  EXPECT_EQ(fs::read_symlink(game / "current"), "data/a.bin");
  EXPECT_TRUE(fs::is_directory(game / "saves"));
  EXPECT_EQ(fs::status(game / "bin/tool").permissions() & fs::perms::mask, fs::perms(0755))
      << "set-user-id, set-group-id and sticky bits are never copied";
  EXPECT_EQ(fs::status(game / "data/a.bin").permissions() & fs::perms::mask, fs::perms(0644));
  EXPECT_EQ(read_file(destination() / "versions" / CURRENT / "manifest.json"),
            read_file(old_library() / "versions" / CURRENT / "manifest.json"));

  // The old library is left exactly as it was.
  EXPECT_EQ(read_file(old_library() / "state.json"), old_state);
  EXPECT_TRUE(fs::exists(old_library() / "versions" / PREVIOUS / "game" / "data/a.bin"));
  EXPECT_EQ(read_file(old_library() / "downloads" / "cached"), "chunk");
  EXPECT_EQ(old_log(), "");

  // One event before the copy, one after each file; the byte count grows to the manifest's total.
  const std::uint64_t total = release_.manifest.totalBytes;
  auto event = [&](std::uint64_t completed) {
    return "{\"phase\":\"moving\",\"completed\":" + std::to_string(completed) +
           ",\"total\":" + std::to_string(total) +
           ",\"downloaded\":0,\"reused\":0,\"message\":\"Copying game files\"}";
  };
  // The event count is one before the copy plus one per manifest file. For example, 5 files give 6
  // events, running from completed 0 up to the total.
  ASSERT_EQ(events_.size(), release_.manifest.files.size() + 1);
  EXPECT_EQ(events_.front(), event(0));
  EXPECT_EQ(events_.back(), event(total));
}

TEST_F(LibraryMove, TemporaryFolderIsRecordedWhileItExists) {
  std::vector<std::string> recorded;
  // Reads the record at each event, while the temporary folder exists, and checks that it names a
  // real directory.
  on_event_ = [&] {
    recorded.push_back(read_file(record_file()));
    EXPECT_TRUE(fs::is_directory(recorded.back())) << recorded.back();
  };
  ASSERT_TRUE(move(parent()).ok());
  ASSERT_EQ(recorded.size(), release_.manifest.files.size() + 1);
  const fs::path temp = recorded.front();
  // The temporary folder sits in the chosen parent itself, next to where the destination will
  // appear.
  EXPECT_EQ(temp.parent_path(), parent());
  EXPECT_TRUE(is_move_temp_name(temp.filename().native())) << temp;
  // One folder is recorded for the whole copy, and after success the record is removed.
  for (const std::string& record : recorded) EXPECT_EQ(record, recorded.front());
  EXPECT_FALSE(fs::exists(record_file()));

  // Had the process ended after the rename, before the record went: the moved library stays.
  write_file(record_file(), temp.native());
  const std::string state = read_file(destination() / "state.json");
  // With the destination as the active library, the stale record is dropped and the renamed
  // library, state file included, is left as it was.
  remove_move_leftover(data_dir(), destination());
  EXPECT_FALSE(fs::exists(record_file()));
  EXPECT_EQ(read_file(destination() / "state.json"), state);
  EXPECT_TRUE(fs::exists(destination() / "versions" / CURRENT / "game" / "data/a.bin"));
}

// Closing the window ends the process at once: no guard runs. What it leaves is recorded, and the
// next start's removal leaves the parent as it was.
TEST_F(LibraryMove, AProcessEndedDuringTheCopyLeavesOnlyWhatTheNextStartRemoves) {
  // Forking lets _exit end a move part-way inside a child while the test process keeps running.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ends the child at the second event, right after the first file is copied. Exit status 0
    // therefore means the move was cut short, and 1 means move returned.
    on_event_ = [copied = 0]() mutable {
      if (++copied == 2) ::_exit(0);
    };
    (void)move(parent());
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the move was not ended mid-copy";
  ASSERT_TRUE(fs::exists(record_file())) << "the ended move left no record";
  // The record holds the temporary folder's path, which still contains the partial copy.
  const fs::path temp = read_file(record_file());
  EXPECT_TRUE(fs::is_directory(temp / "versions" / CURRENT / "game")) << temp;

  // The next start's cleanup removes the leftover. A fresh move to the same parent then has to
  // succeed, so nothing may be left blocking the destination name.
  remove_move_leftover(data_dir(), old_library());
  expect_parent_untouched();
  EXPECT_TRUE(move(parent()).ok());
}

TEST_F(LibraryMove, CancelledPickerChangesNothing) {
  // A cancelled picker yields null rather than an error, and nothing is logged.
  EXPECT_EQ(render(move(std::nullopt)), "null");
  expect_parent_untouched();
  EXPECT_EQ(old_log(), "");
}

TEST_F(LibraryMove, ParentOfTheCurrentLibraryCopiesNothing) {
  // Picking the folder that already holds the library gives the library's own path as the
  // destination. The current status comes back with no copy, no event and no location file.
  EXPECT_EQ(render(move(dir_ / "old")),
            "{\"installed\":\"1.0.0\",\"installPath\":\"" + old_library().string() +
                "\",\"configured\":true,\"platform\":\"linux-x86_64\",\"running\":false}");
  EXPECT_FALSE(fs::exists(location_file()));
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(shared_root(), old_library());
}

TEST_F(LibraryMove, RefusalsBeforeAnyCopy) {
  write_file(dir_ / "a file", "x");
  // These entries give the "exists" and "a link" cases their targets.
  fs::create_directories(dir_ / "taken" / "myrrowzelku");
  fs::create_directories(dir_ / "real");
  fs::create_symlink(dir_ / "real", dir_ / "link");
  struct Case {
    const char* name;
    fs::path picked;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"relative", "new parent", "Choose an existing local folder."},
      {"missing", dir_ / "missing", "Choose an existing local folder."},
      {"a file", dir_ / "a file", "Choose an existing local folder."},
      {"a link", dir_ / "link",
       "Installation path contains a symbolic link. Choose a normal local folder."},
      {"exists", dir_ / "taken",
       "The destination game folder already exists. Choose another parent folder."},
      {"inside", old_library() / "versions",
       "The new game folder must be outside the current installation."},
      {"the library itself", old_library(),
       "The new game folder must be outside the current installation."},
  };
  std::string expected_log;
  for (const Case& c : cases) {
    EXPECT_EQ(render(move(c.picked)), c.reply) << c.name;
    expect_parent_untouched();
    // Refusals are logged in order, so the log has to hold the replies in this same order.
    expected_log += c.reply;
  }
  EXPECT_TRUE(events_.empty());
  // Every refusal after the picker is logged in the current library.
  std::string logged;
  // Takes the text after each "} " up to the end of its line and joins the pieces. The result must
  // equal the replies concatenated in order.
  for (std::size_t at = 0; (at = old_log().find("} ", at)) != std::string::npos; at += 2)
    logged += old_log().substr(at + 2, old_log().find('\n', at) - at - 2);
  EXPECT_EQ(logged, expected_log);
}

TEST_F(LibraryMove, FreeSpaceMarginIsExact) {
  // The move needs the manifest's total bytes plus a fixed margin of 134'217'728 bytes. One byte
  // less is refused, and exactly that amount succeeds.
  const std::uint64_t needed = release_.manifest.totalBytes + 134'217'728;
  free_space_ = needed - 1;
  EXPECT_EQ(render(move(parent())), "Not enough free disk space to copy the game.");
  expect_parent_untouched();
  free_space_ = needed;
  EXPECT_TRUE(move(parent()).ok());
  EXPECT_EQ(shared_root(), destination());
}

TEST_F(LibraryMove, NothingInstalledNeedsOnlyTheMargin) {
  // With no current version there is nothing to copy, so the total is 0 and only the margin has to
  // be free.
  ASSERT_TRUE(
      save_install_state(old_library(), {.current = {}, .previous = {}, .highestSequence = 4})
          .ok());
  free_space_ = 134'217'728;
  EXPECT_EQ(render(move(parent())),
            "{\"installed\":null,\"installPath\":\"" + destination().string() +
                "\",\"configured\":true,\"platform\":\"linux-x86_64\",\"running\":false}");
  EXPECT_TRUE(fs::is_empty(destination() / "versions"));
  EXPECT_EQ(read_file(destination() / "state.json"), "{\"current\":null,\"highestSequence\":4}");
  // Even with nothing to copy, the single before-copy event is still sent, with total 0.
  EXPECT_EQ(events_, (std::vector<std::string>{
                         "{\"phase\":\"moving\",\"completed\":0,\"total\":0,\"downloaded\":0,"
                         "\"reused\":0,\"message\":\"Copying game files\"}"}));
}

TEST_F(LibraryMove, FailuresDuringTheCopyRemoveTheTemporaryFolder) {
  // The source file is altered at the first progress event, after the move has started copying.
  const fs::path a = old_library() / "versions" / CURRENT / "game" / "data/a.bin";
  const std::string original = read_file(a);
  struct Case {
    const char* name;
    std::function<void()> during_copy;
    std::string reply;
  };
  std::optional<test::RunningGame> game;
  // A size change reads as a changed file. A same-length change gets past the size check and is
  // caught only as damage, with the repair text.
  const std::vector<Case> cases = {
      {"file grew", [&] { write_file(a, original + "x"); },
       "A game file changed while copying. Try again."},
      {"file shrank", [&] { write_file(a, original.substr(1)); },
       "A game file changed while copying. Try again."},
      {"content changed at the same length",
       [&] { write_file(a, std::string(original.size(), 'z')); },
       "A game file is missing or damaged: data/a.bin. Use Repair files."},
      {"game started", [&] { game.emplace(old_library() / "versions" / "sleeper"); },
       "Close the game before changing its folder."},
  };
  for (const Case& c : cases) {
    bool started = false;
    // std::exchange makes during_copy run only at the first event of each case.
    on_event_ = [&] {
      if (!std::exchange(started, true)) c.during_copy();
    };
    EXPECT_EQ(render(move(parent())), c.reply) << c.name;
    expect_parent_untouched();
    // Each failure during the copy is also written to the old library's log.
    EXPECT_NE(old_log().find(c.reply), std::string::npos) << c.name;
    // Restores the source file and stops the game so the next case starts from the same library.
    write_file(a, original);
    game.reset();
  }
  fs::remove(old_library() / "versions" / "sleeper");
  on_event_ = {};
  // The lock was released on every path: a retry succeeds.
  EXPECT_TRUE(move(parent()).ok());
}

TEST_F(LibraryMove, GameRunningBeforeThePickerIsNotLogged) {
  // A game already running is refused before the picker opens, so nothing is logged.
  test::RunningGame game(old_library() / "versions" / "sleeper");
  EXPECT_EQ(render(move(parent())), "Close the game before changing its folder.");
  expect_parent_untouched();
  EXPECT_EQ(old_log(), "");
}

TEST_F(LibraryMove, PreferenceFailureAfterTheRenameKeepsTheOldFolder) {
  // A directory at the location file's path makes saving the preference fail after the copy has
  // been renamed into place.
  fs::create_directories(location_file());  // the rename onto it fails
  const std::string reply = render(move(parent()));
  EXPECT_EQ(reply.rfind("The copy is ready, but the new game folder preference could not be saved. "
                        "The original folder is still active.: ",
                        0),
            0u)
      << reply;
  // The renamed copy stays at the destination while the old library stays active. That is why a
  // second move to the same parent is refused as an existing destination.
  EXPECT_TRUE(fs::exists(destination() / "state.json"));
  EXPECT_EQ(shared_root(), old_library());
  EXPECT_NE(old_log().find(reply), std::string::npos);

  EXPECT_EQ(render(move(parent())),
            "The destination game folder already exists. Choose another parent folder.");
}

TEST_F(LibraryMove, DestinationThatIsNotUtf8FailsAfterTheRename) {
  // A lone 0xE9 byte is not valid UTF-8, so this path cannot go into the JSON location document.
  const fs::path odd = dir_ / "caf\xe9";
  fs::create_directories(odd);
  EXPECT_EQ(render(move(odd)), "path contains invalid UTF-8 characters");
  // The UTF-8 refusal comes only after the rename, so the copy exists at the destination while the
  // location and the root stay unchanged.
  EXPECT_TRUE(fs::exists(odd / "myrrowzelku" / "state.json"));
  EXPECT_FALSE(fs::exists(location_file()));
  EXPECT_EQ(shared_root(), old_library());
}

TEST(LocationDocument, EscapesAndRefusesInvalidUtf8) {
  // Quote, backslash and tab are escaped, while the valid two-byte UTF-8 sequence passes through
  // unchanged.
  EXPECT_EQ(serialize_location("/home/a \"b\"\\c/\xc3\xa9\t").value(),
            "{\"path\":\"/home/a \\\"b\\\"\\\\c/\xc3\xa9\\t\"}");
  EXPECT_EQ(serialize_location("/x/\xff").error().render(),
            "path contains invalid UTF-8 characters");
}

TEST(FileCopy, StopsAtTheLimit) {
  test::TempDir dir;
  // Three full buffers plus 5 bytes, so the limits below land inside, at and beyond the data.
  const std::string bytes = random_bytes(3 * COPY_BUFFER_SIZE + 5, 3);
  write_file(dir / "source", bytes);
  // Limits of 0, one byte past a buffer, the exact size and one past it. The count copied is the
  // smaller of limit and size; for example, limit size + 1 copies size bytes.
  for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{COPY_BUFFER_SIZE + 1},
                              std::uint64_t{bytes.size()}, std::uint64_t{bytes.size() + 1}}) {
    UniqueFd source(::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd target(
        ::open((dir / "target").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const std::uint64_t expected = std::min<std::uint64_t>(limit, bytes.size());
    EXPECT_EQ(copy_file_contents(source.get(), limit, target.get()).value(), expected);
    EXPECT_EQ(read_file(dir / "target"), bytes.substr(0, expected));
  }
  UniqueFd source(::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC));
  UniqueFd read_only(::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC));
  // Writing to a descriptor opened read-only fails with EBADF, rendered as os error 9.
  EXPECT_EQ(copy_file_contents(source.get(), 10, read_only.get()).error().render(),
            "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace zelku
