// Which failures reach launcher.log: the work of get_status, check_release, install_game and
// launch_game; never argument errors, start checks, inline commands or get_news.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/install_state.hpp"
#include "core/launcher_log.hpp"
#include "support/command_harness.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;

// One harness runs all rows in order, so each row inherits what the previous ones left: the state
// file damaged for get_status stays until the next row's clear_state removes it. After every call
// the log is re-read, and its newline count must equal the number of logged rows seen so far, so
// each row adds at most one line.
TEST(CommandLogging, OnlyTheWorkOfTheLoggingCommandsIsLogged) {
  test::TempDir dir;
  test::HttpsServer server{dir / "server"};  // publishes nothing: every release request is 404
  test::ReleaseBuilder builder{dir / "server"};
  test::CommandHarness harness;
  const fs::path root = dir / "data" / "library";
  auto state = harness.manage_state(dir / "data", root, builder.release_config(server.base_url()),
                                    "linux-x86_64", server.client_options());
  harness.ca_file = server.ca_file().string();
  harness.registry.manage(std::make_shared<GameLinks>(GameLinks{}));
  harness.registry.manage(
      std::make_shared<NewsConfig>(NewsConfig{server.base_url() + "news.json"}));
  fs::create_directories(root);

  // Holds a started operation through the call, so the command is refused at its start; the guard
  // is dropped right after the call.
  auto busy = [&] { return std::optional<OperationGuard>(*begin_operation(*state)); };
  auto idle = [] { return std::optional<OperationGuard>(); };
  // Writes a single `{` as the state file, so reading the install state fails while no operation
  // is held.
  auto damage_state = [&] {
    test::write_file(root / STATE_FILE_NAME, "{");
    return std::optional<OperationGuard>();
  };
  auto clear_state = [&] {
    fs::remove(root / STATE_FILE_NAME);
    return std::optional<OperationGuard>();
  };
  struct Row {
    const char* command;
    const char* args;
    std::function<std::optional<OperationGuard>()> arrange;
    bool logged;
  };
  const std::vector<Row> rows = {
      {"get_status", "{}", damage_state, true},
      {"check_release", "{}", clear_state, true},  // release document 404
      {"check_release", "{}", busy, false},
      {"install_game", "{}", idle, true},
      {"install_game", "{}", busy, false},
      {"launch_game", "{}", idle, true},  // nothing installed
      {"launch_game", "{\"graphicsApi\":\"dx12\"}", idle, true},
      {"launch_game", "{\"graphicsApi\":\"DX12\"}", idle, false},
      {"launch_game", "{}", busy, false},
      {"open_game_link", "{\"key\":\"shop\"}", idle, false},
      {"open_game_link", "{}", idle, false},
      {"get_news", "{}", idle, false},  // 404
  };
  std::size_t expected_lines = 0;
  for (const Row& row : rows) {
    // The guard lives only while the command runs; resetting it before the next row lets that
    // row's arrangement begin an operation again.
    std::optional<OperationGuard> guard = row.arrange();
    test::Answer answer = harness.call(row.command, row.args);
    guard.reset();
    EXPECT_FALSE(answer.ok) << row.command << " " << row.args;
    if (row.logged) ++expected_lines;
    // No log file exists until the first logged failure, so an absent file counts as zero lines.
    const std::string log =
        fs::exists(root / LOG_FILE_NAME) ? test::read_file(root / LOG_FILE_NAME) : "";
    EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), expected_lines)
        << row.command << " " << row.args << ": " << answer.text;
    if (row.logged) {
      // Each logged line ends with ` } `, the reply text and a newline, so the newest line must
      // carry exactly this row's reply.
      EXPECT_TRUE(log.ends_with(" } " + answer.text + "\n")) << log;
    }
  }
}

}  // namespace
}  // namespace zelku
