// The folder move in the real program: closing the window ends the process in the middle of the
// copy, and the next start removes the hidden copy it left in the chosen folder.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "core/install_state.hpp"
#include "core/move_record.hpp"
#include "smoke/smoke_support.hpp"
#include "support/files.hpp"
#include "support/release_builder.hpp"

namespace zelku::smoke {
namespace {

const std::string VERSION_DIR = std::string(64, 'c') + "-18a2b3c4d5e6f708";
// The window closes after the first file is copied. Every copied file is flushed to the device
// before the next, so many files keep the copy running long after the process has ended, and
// their size does so where flushes cost nothing.
constexpr int GAME_FILES = 256;
constexpr std::size_t GAME_FILE_SIZE = 384 * 1024;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class MoveSmoke : public SmokeTest {
 protected:
  // An installed game in the default library, and a launcher configuration that trusts it.
  void SetUp() override {
    zelku::test::ReleaseBuilder builder(dir / "server");
    const std::string bytes = zelku::test::random_bytes(GAME_FILE_SIZE, 11);
    builder.add_executable();
    for (int i = 0; i < GAME_FILES; ++i)
      builder.add_file("data/part" + std::to_string(i) + ".bin", bytes);
    zelku::test::lay_out_installed_version(library / "versions" / VERSION_DIR, builder.build());
    ASSERT_TRUE(save_install_state(library, {.current = Installed{VERSION_DIR, "1.0.0", 1},
                                             .previous = {},
                                             .highestSequence = 1})
                    .ok());
    std::ofstream(config)
        << R"({"id":"myrrowzelku","name":"Myrrow Zelku","launcherVersion":")" << ZELKU_APP_VERSION
        << R"(","channel":"stable",)"
        << R"("releaseBaseUrl":"https://127.0.0.1:9/","publicKey":")" << builder.public_key_hex()
        << R"(","platforms":{"linux-x86_64":{"executable":"Myrrow Zelku.x86_64","args":[]}}})";
    fs::create_directories(parent);
  }

  fs::path launcher_data = data / "games.myrrowzelku.launcher";
  fs::path library = launcher_data / "library";
  fs::path parent = dir / "chosen parent";
  fs::path config = dir / "config.json";
};

TEST_F(MoveSmoke, ClosingTheWindowDuringAMoveLeavesNoCopyAfterTheNextStart) {
  const std::string script = PROBE_PRELUDE + R"JS(
let closing = false;
window.onProgress = (progress) => {
  if (progress.phase === "moving" && progress.completed > 0 && !closing) {
    closing = true;
    report("moving " + progress.completed + " of " + progress.total);
    // Twice: a control that arrives while the window is going must not touch it.
    call("window.close");
    call("window.close");
  }
};
document.addEventListener("DOMContentLoaded", async () => {
  await call("event.listen", { event: "install-progress" });
  call("change_install_folder", { title: "Choose a parent folder" })
    .then((reply) => report("move finished " + reply), (error) => report("move failed " + error));
});
)JS";
  auto first = start_in_display(PROBE_BINARY, {{"ZELKU_PROBE_CONFIG", config.string()},
                                               {"ZELKU_PROBE_SCRIPT", write_script(script)},
                                               {"ZELKU_PROBE_PICK", parent.string()}});
  ASSERT_FALSE(wait_for_prefix("page moving ", *first).empty());
  ASSERT_EQ(wait_for_exit(*first, "the launcher to end when its window closed"), 0);
  const std::string output = read_file(first->output());
  EXPECT_EQ(output.find("CRITICAL"), std::string::npos) << output;
  EXPECT_EQ(output.find("invalid unclassed pointer"), std::string::npos) << output;
  for (const std::string& line : lines_of(report))
    ASSERT_FALSE(line.starts_with("page move ")) << "the move ended before the window closed";

  // What the ended process left: a partial hidden copy beside the destination, recorded.
  const std::set<std::string> left = names_in(parent);
  ASSERT_EQ(left.size(), 1u) << "expected one temporary folder, found " << left.size();
  const fs::path leftover = parent / *left.begin();
  ASSERT_TRUE(is_move_temp_name(leftover.filename().native())) << leftover;
  ASSERT_TRUE(fs::is_directory(leftover / "versions" / VERSION_DIR / "game"));

  fs::remove(report);
  auto second = start_in_display(PROBE_BINARY, {{"ZELKU_PROBE_CONFIG", config.string()}});
  ASSERT_FALSE(wait_for_prefix("window-shown", *second).empty());
  const auto deadline = Clock::now() + PATIENCE;
  while (fs::exists(leftover) && Clock::now() < deadline && second->running())
    std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(leftover))
      << "awaited the removal of " << leftover << " by the next start; the launcher "
      << describe(*second) << "\n"
      << seen(*second);
  EXPECT_TRUE(second->running()) << seen(*second);
  signal_probe(*second, SIGTERM);
  wait_for_exit(*second, "the probe to end on SIGTERM");

  EXPECT_TRUE(fs::is_empty(parent));
  EXPECT_FALSE(fs::exists(launcher_data / MOVE_RECORD_FILE_NAME));
  EXPECT_FALSE(fs::exists(launcher_data / "library-location.json"));
  EXPECT_EQ(
      std::distance(fs::directory_iterator(library / "versions" / VERSION_DIR / "game" / "data"),
                    fs::directory_iterator()),
      GAME_FILES)
      << "the old library lost files";
}

}  // namespace
}  // namespace zelku::smoke
