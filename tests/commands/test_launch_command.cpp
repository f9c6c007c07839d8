// launch_game with a real stand-in game (tests/programs/sample_game.cpp) installed from the HTTPS
// test server: what the started process gets (arguments, working folder, process group,
// descriptors, signal state), the exit request after success, the refusals in order with their
// logging, and the argument table of the graphics API overrides.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/launch_command.hpp"
#include "core/install_state.hpp"
#include "core/launcher_log.hpp"
#include "core/operation_lock.hpp"
#include "support/command_harness.hpp"
#include "support/command_suite.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::rejected;
using test::resolved;

// What the stand-in game wrote about itself.
struct LaunchRecord {
  // The game's process id; it stays 0 when no record was read, so end_game sends nothing.
  pid_t pid = 0;
  pid_t pgid = 0;
  std::string cwd;
  std::vector<std::string> args;
  // Descriptor number to the path it was open on.
  std::map<int, std::string> descriptors;
  std::vector<int> blocked;
  std::vector<int> handled;
};

// Each line is a key, a space and a value; a line without a space gets an empty value. Repeated
// arg, blocked and handled lines accumulate in order, and fd values split once more into number
// and path.
LaunchRecord read_record(const fs::path& file) {
  LaunchRecord record;
  std::istringstream lines(test::read_file(file));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "pid") record.pid = std::stoi(value);
    if (key == "pgid") record.pgid = std::stoi(value);
    if (key == "cwd") record.cwd = value;
    if (key == "arg") record.args.push_back(value);
    if (key == "fd") {
      const std::size_t gap = value.find(' ');
      record.descriptors[std::stoi(value.substr(0, gap))] = value.substr(gap + 1);
    }
    if (key == "blocked") record.blocked.push_back(std::stoi(value));
    if (key == "handled") record.handled.push_back(std::stoi(value));
  }
  return record;
}

// The game runs on its own; the test waits for its record, then ends it (the launcher's waiter
// thread reaps it).
LaunchRecord await_game(const fs::path& game_dir) {
  const fs::path file = game_dir / "launch-record.txt";
  // Polls every millisecond for at most two minutes.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!fs::exists(file) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(fs::exists(file)) << "the game never wrote its record";
  // A missing record yields a default one with pid 0.
  if (!fs::exists(file)) return {};
  return read_record(file);
}

void end_game(const LaunchRecord& record) {
  // Only a positive pid is signalled, because kill with 0 or a negative pid would address a whole
  // process group.
  if (record.pid > 0) ::kill(record.pid, SIGKILL);
}

std::size_t log_lines(const fs::path& root) {
  if (!fs::exists(root / LOG_FILE_NAME)) return 0;
  std::string log = test::read_file(root / LOG_FILE_NAME);
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

// The launcher's threads get a blocked signal and an ignored one, and the process a descriptor
// without close-on-exec: none of it may reach the game.
class InheritableState {
 public:
  // Blocks SIGUSR2 in the mask of the constructing thread, which threads created later inherit.
  // SIGUSR1 is ignored for the whole process, and /dev/null is opened without O_CLOEXEC.
  InheritableState() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &block, &saved_mask_);
    saved_usr1_ = ::signal(SIGUSR1, SIG_IGN);
    stray_fd_ = ::open("/dev/null", O_RDONLY);  // deliberately inheritable
  }
  // Undoes the three steps in reverse order.
  ~InheritableState() {
    ::close(stray_fd_);
    ::signal(SIGUSR1, saved_usr1_);
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  InheritableState(const InheritableState&) = delete;
  InheritableState& operator=(const InheritableState&) = delete;

 private:
  sigset_t saved_mask_{};
  sighandler_t saved_usr1_ = SIG_DFL;
  int stray_fd_ = -1;
};

// Records whether the exit was requested by the time the reply arrived.
class ExitOrderSink : public test::RecordingSink {
 public:
  explicit ExitOrderSink(std::shared_ptr<test::FakeApp> app) : app_(std::move(app)) {}
  // Reads the exit requests at the moment the reply arrives, before it is recorded.
  void resolve(std::string json) override {
    exits_at_reply = app_->exit_requests();
    RecordingSink::resolve(std::move(json));
  }
  std::vector<int> exits_at_reply;

 private:
  std::shared_ptr<test::FakeApp> app_;
};

// InheritableState comes first, so every thread of the suite (pools, server) starts with it.
class LaunchCommand : private InheritableState, public test::CommandSuite {
 protected:
  // Publishes a release holding the stand-in game and `data/a.bin`, registers the state with the
  // launch entry's `args` and installs it through install_game.
  void install(std::vector<std::string> args, std::string platform = "linux-x86_64",
               bool executable = true) {
    builder.settings().platform = platform;
    builder.add_file("Myrrow Zelku.x86_64", test::read_file(SAMPLE_GAME), executable)
        .add_file("data/a.bin", test::random_bytes(5'000, 1));
    builder.publish();
    ReleaseConfig config = builder.release_config(server.base_url());
    // The launch arguments are set on the platform entry before the state is registered with this
    // config.
    config.platforms[platform].args = std::move(args);
    manage(config, platform);
    test::Answer installed = harness.call("install_game");
    ASSERT_TRUE(installed.ok) << installed.text;
    Result<InstallState> recorded = load_install_state(root);
    ASSERT_TRUE(recorded.ok() && recorded->current);
    // The game folder is found through the recorded current version directory.
    game_dir = root / "versions" / recorded->current->directory / "game";
  }

  fs::path game_dir;
};

// The arguments include one with a space and one that is empty; both must arrive unchanged. A null
// graphicsApi is accepted. A single exit request with code 0 was already made when the reply came.
TEST_F(LaunchCommand, StartsTheGameDetachedAndThenAsksToExit) {
  install({"-windowed", "--name=Zelku Player", ""});
  auto sink = std::make_shared<ExitOrderSink>(harness.app);
  harness.send_to(sink, "launch_game", "{\"graphicsApi\":null}");
  EXPECT_EQ(sink->wait(), resolved("null"));
  EXPECT_EQ(sink->exits_at_reply, std::vector<int>{0}) << "exit is requested before the reply";

  const LaunchRecord game = await_game(game_dir);
  EXPECT_EQ(game.args, (std::vector<std::string>{"-windowed", "--name=Zelku Player", ""}));
  EXPECT_EQ(game.cwd, game_dir.string());
  // pgid equal to pid means the game leads a new process group, which differs from the test's
  // group.
  EXPECT_EQ(game.pgid, game.pid) << "a process group of its own";
  EXPECT_NE(game.pgid, ::getpgrp());
  // Only the three standard streams are open, all on /dev/null.
  const std::map<int, std::string> null_streams = {
      {0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
  EXPECT_EQ(game.descriptors, null_streams) << "no lock, socket or stray descriptor inherited";
  // Neither the blocked SIGUSR2 nor the ignored SIGUSR1 reaches the game.
  EXPECT_TRUE(game.blocked.empty());
  EXPECT_TRUE(game.handled.empty());

  // The library lock was closed and is not held by the game either.
  EXPECT_TRUE(prepare_library(root).ok());
  EXPECT_FALSE(state->operation_running->load());
  EXPECT_EQ(log_lines(root), 0u);
  end_game(game);
}

// The changed file would fail verification, yet the reply is the running-game text, so that check
// comes first. The refusal is logged, and no second exit request is made.
TEST_F(LaunchCommand, RunningGameRefusesASecondLaunchBeforeVerifying) {
  install({});
  EXPECT_EQ(harness.call("launch_game"), resolved("null"));
  const LaunchRecord game = await_game(game_dir);
  test::write_file(game_dir / "data/a.bin", "changed");  // would fail verification

  EXPECT_EQ(harness.call("launch_game", "{\"graphicsApi\":\"automatic\"}"),
            rejected("The game is already running."));
  EXPECT_EQ(harness.app->exit_requests(), std::vector<int>{0});
  EXPECT_EQ(log_lines(root), 1u);
  end_game(game);
}

// Each case runs on the same install, in order, and leaves its change in place for the cases that
// follow. Each refusal adds one log line and leaves the flag clear and the lock free, and no case
// starts the game or asks to exit.
TEST_F(LaunchCommand, RefusalsAreLoggedAndReleaseFlagAndLock) {
  install({});
  const std::string damaged_file =
      "A game file is missing or damaged: data/a.bin. Use Repair files.";
  struct Case {
    const char* what;
    std::function<std::optional<OperationLock>()> arrange;
    const char* args;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"library lock held elsewhere",
       [&] { return std::optional<OperationLock>(*prepare_library(root)); }, "{}",
       std::string(kLockHeld) + ": Resource temporarily unavailable (os error 11)"},
      {"override on Linux", [] { return std::nullopt; }, "{\"graphicsApi\":\"vulkan\"}",
       "Graphics API overrides are only supported on Windows."},
      {"changed game file",
       [&] {
         test::write_file(game_dir / "data/a.bin", "changed");
         return std::nullopt;
       },
       "{}", damaged_file},
      {"damaged state file",
       [&] {
         test::write_file(root / STATE_FILE_NAME, "{");
         return std::nullopt;
       },
       "{}",
       "Installation state is damaged. Keep your game files and contact support.: EOF while "
       "parsing an object at line 1 column 1"},
      {"nothing installed",
       [&] {
         fs::remove(root / STATE_FILE_NAME);
         return std::nullopt;
       },
       "{}", "Install the game first."},
  };
  std::size_t logged = 0;
  for (const Case& c : cases) {
    // Any lock held by the arrangement is dropped before the test checks that the lock is free.
    std::optional<OperationLock> held = c.arrange();
    EXPECT_EQ(harness.call("launch_game", c.args), rejected(c.reply)) << c.what;
    held.reset();
    EXPECT_EQ(log_lines(root), ++logged) << c.what;
    EXPECT_FALSE(state->operation_running->load()) << c.what;
    EXPECT_TRUE(prepare_library(root).ok()) << c.what << ": the lock was released";
  }
  EXPECT_TRUE(harness.app->exit_requests().empty());
  EXPECT_FALSE(fs::exists(game_dir / "launch-record.txt")) << "no game was started";
}

// A refusal because another operation is running is not logged.
TEST_F(LaunchCommand, BusyLauncherRefusesWithoutLogging) {
  install({});
  Result<OperationGuard> busy = begin_operation(*state);
  ASSERT_TRUE(busy.ok());
  EXPECT_EQ(harness.call("launch_game"), rejected(std::string(kOperationRunning)));
  EXPECT_EQ(log_lines(root), 0u);
}

// The configured -force-d3d11 and -force-vulkan are dropped and the other flags keep their order,
// empty one included; -force-d3d12 is appended.
TEST_F(LaunchCommand, WindowsOverrideReplacesConfiguredFlagsEndToEnd) {
  install({"-force-d3d11", "-windowed", "", "-force-vulkan"}, "windows-x86_64");
  EXPECT_EQ(harness.call("launch_game", "{\"graphicsApi\":\"dx12\"}"), resolved("null"));
  const LaunchRecord game = await_game(game_dir);
  EXPECT_EQ(game.args, (std::vector<std::string>{"-windowed", "", "-force-d3d12"}));
  end_game(game);
}

TEST_F(LaunchCommand, StartFailureCarriesTheSystemText) {
  // Windows releases carry no executable mark, so this file stays 0644 and cannot be started.
  install({}, "windows-x86_64", false);
  // The reply joins the fixed text and the system error with ": ", and the failure is logged once
  // without an exit request.
  EXPECT_EQ(harness.call("launch_game"),
            rejected("Could not start the game. Check security software and required Unity "
                     "runtime dependencies.: Permission denied (os error 13)"));
  EXPECT_EQ(log_lines(root), 1u);
  EXPECT_TRUE(harness.app->exit_requests().empty());
  EXPECT_TRUE(prepare_library(root).ok());
}

// automatic returns the configured list unchanged on any platform. An override drops only exact,
// case-sensitive matches of the known flags, so -FORCE-VULKAN and -force-vulkan2 stay, and then
// appends the chosen flag. The platform must begin with "windows-": "windows-" alone passes, while
// "windows" and "Windows-x86_64" are refused.
TEST(BuildLaunchArgs, OverridesFollowTheWindowsTable) {
  const std::vector<std::string> configured = {"-force-d3d11",  "-windowed",     "",
                                               "-force-vulkan", "-FORCE-VULKAN", "-force-vulkan2"};
  struct Case {
    GraphicsApi api;
    const char* platform;
    std::vector<std::string> expected;  // empty: refused
  };
  const std::vector<std::string> kept = {"-windowed", "", "-FORCE-VULKAN", "-force-vulkan2"};
  // Copies the kept flags and appends the one the override adds.
  auto with = [&](const char* flag) {
    std::vector<std::string> args = kept;
    args.emplace_back(flag);
    return args;
  };
  const Case cases[] = {
      {GraphicsApi::automatic, "windows-x86_64", configured},
      {GraphicsApi::automatic, "macos-x86_64", configured},
      {GraphicsApi::vulkan, "windows-x86_64", with("-force-vulkan")},
      {GraphicsApi::dx11, "windows-arm64", with("-force-d3d11")},
      {GraphicsApi::dx12, "windows-", with("-force-d3d12")},
      {GraphicsApi::vulkan, "windows", {}},
      {GraphicsApi::dx11, "linux-x86_64", {}},
      {GraphicsApi::dx12, "Windows-x86_64", {}},
  };
  for (const Case& c : cases) {
    Result<std::vector<std::string>> args = build_launch_args(c.api, c.platform, configured);
    // An empty expected list marks a refused case, so no case can expect an empty argument list.
    if (c.expected.empty()) {
      ASSERT_FALSE(args.ok()) << c.platform;
      EXPECT_EQ(args.error().render(), "Graphics API overrides are only supported on Windows.");
    } else {
      ASSERT_TRUE(args.ok()) << c.platform;
      EXPECT_EQ(*args, c.expected) << c.platform;
    }
  }
}

}  // namespace
}  // namespace zelku
