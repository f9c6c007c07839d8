// check_launcher_update and install_launcher_update through the harness, with the real updater, a
// feed and packages signed at test time by the minisign tool and served over HTTPS, and a copy of
// an executable standing for the running launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "commands/launcher_update_commands.hpp"
#include "core/operation_lock.hpp"
#include "shell/launcher_updater.hpp"
#include "support/command_harness.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/running_game.hpp"
#include "support/temp_dir.hpp"
#include "support/update_signer.hpp"
#include "support/waiting.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::FeedPackage;
using test::rejected;
using test::resolved;

const std::string kPlatform = "linux-x86_64";

// The feed path and the package path are joined to base_url() without their leading slash;
// publish() serves both under these same paths, so the feed's package URL always points back at
// this server.
const std::string kFeedPath = "/launcher/latest.json";
const std::string kPackagePath = "/launcher/zelku-0.2.0";

// A self-updater whose feed request waits at a gate until the test opens it: a network that does
// not answer, without a time-out that would free the waiting thread on its own.
class GatedUpdater : public SelfUpdater {
 public:
  // Ignores the settings and hands out a Built bound to this gate, so every check from every build
  // shares one counter and one open flag.
  Result<std::unique_ptr<BuiltUpdater>> build(UpdaterSettings) override {
    return std::unique_ptr<BuiltUpdater>(std::make_unique<Built>(*this));
  }

  // Waits (with a deadline) until `count` feed requests are held at the gate.
  void wait_for_waiting(std::size_t count) {
    // The predicate is re-tested on each notify, and `>=` lets more requests than awaited pass;
    // the two-minute deadline turns a hang into a test failure instead of a blocked run.
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::minutes(2), [&] { return waiting_ >= count; }))
      ADD_FAILURE() << "awaited " << count << " feed requests at the gate, saw " << waiting_;
  }

  // Lets every held and later feed request answer "nothing offered".
  void open() {
    std::lock_guard lock(mutex_);
    // open_ is never reset, so checks that arrive after open() pass straight through as well.
    open_ = true;
    changed_.notify_all();
  }

 private:
  class Built : public BuiltUpdater {
   public:
    explicit Built(GatedUpdater& gate) : gate_(gate) {}
    // Counts itself under the lock and notifies, so wait_for_waiting sees it, then blocks until
    // open(); waiting_ is never decremented. The empty optional means "nothing offered", which the
    // commands reply as null.
    Result<std::optional<LauncherUpdateOffer>> check() override {
      std::unique_lock lock(gate_.mutex_);
      ++gate_.waiting_;
      gate_.changed_.notify_all();
      gate_.changed_.wait(lock, [&] { return gate_.open_; });
      return std::optional<LauncherUpdateOffer>();
    }
    // Not reached in these tests: check() never offers anything, so nothing is downloaded or
    // installed.
    Result<std::string> download(const LauncherUpdateOffer&, const PackagePieceCallback&) override {
      return LauncherError("nothing was offered");
    }
    Status install(std::string_view) override { return LauncherError("nothing was offered"); }

   private:
    GatedUpdater& gate_;
  };

  // Shared between the gate and every Built it hands out, and guarded by mutex_; changed_ signals
  // both a new waiter and the opening.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t waiting_ = 0;
  bool open_ = false;
};

class LauncherUpdateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy of /bin/true stands for the running launcher; original_ keeps its bytes, so a refused
    // install can be shown to leave it untouched.
    fs::create_directories(executable().parent_path());
    fs::copy_file("/bin/true", executable());
    original_ = test::read_file(executable());
    // The package is a shell script followed by 200,000 bytes from random_bytes, big enough that
    // the download arrives as several progress events.
    package_ = "#!/bin/sh\nexit 0\n" + test::random_bytes(200'000, 21);
    // Signed with the comment for 0.2.0 on kPlatform, matching both the feed's version and the
    // updater's platform, so the default setup installs.
    publish("0.2.0", package_url(), signer_.sign(package_, comment_for("0.2.0")));
    ReleaseConfig config = test::sample_release_config();
    config.launcherUpdate =
        LauncherUpdate{server_.base_url() + kFeedPath.substr(1), signer_.public_key()};
    // The feed URL and the signer's public key go into the managed config; set_launcher_update()
    // later edits this same config.
    state_ = harness_.manage_state(dir_ / "data", library(), config);
    harness_.app->set_self_updater(&updater_);
  }
  void TearDown() override {
    // Frees any reply held by stall_after and any check held at the gate, so no task is still
    // blocked when harness_ is destroyed.
    server_.release_stalls();
    gated_.open();
  }

  static std::string comment_for(std::string_view version) {
    // Produces the signature comment, e.g. "version:0.2.0\tplatform:linux-x86_64"; a signature
    // whose comment names another version is refused in InstallRefusalsReleaseTheFlagAndTheLock.
    return "version:" + std::string(version) + "\tplatform:" + kPlatform;
  }
  fs::path executable() const { return dir_ / "app" / "zelku-launcher"; }
  fs::path library() const { return dir_ / "data" / "library"; }
  std::string package_url() const { return server_.base_url() + kPackagePath.substr(1); }

  void publish(std::string_view version, std::string url, std::string signature) {
    // Both replies are replaced together; the feed declares package_.size() as the package length
    // and names the given URL and signature.
    server_.always(kFeedPath,
                   test::Reply::status_only(
                       200, test::update_feed(
                                version, {{kPlatform, FeedPackage{std::move(url), package_.size(),
                                                                  std::move(signature)}}})));
    server_.always(kPackagePath, test::Reply::status_only(200, package_));
  }

  void set_launcher_update(std::optional<LauncherUpdate> update) {
    (*state_->context.lock())->config.launcherUpdate = std::move(update);
  }

  std::string install_payload(std::uint64_t downloaded, bool installing,
                              std::optional<std::uint64_t> total) const {
    // Members are in name order, with total null when no length is known, e.g. (7, true, 7) gives
    // {"downloaded":7,"installing":true,"total":7}.
    return "{\"downloaded\":" + std::to_string(downloaded) +
           ",\"installing\":" + (installing ? "true" : "false") +
           ",\"total\":" + (total ? std::to_string(*total) : "null") + "}";
  }

  // The flag and the library lock are free again.
  void expect_released() {
    EXPECT_FALSE(state_->operation_running->load());
    // prepare_library succeeds only while no other lock holds the library; the lock it returns is
    // dropped at the end of this function.
    Result<OperationLock> lock = prepare_library(library());
    EXPECT_TRUE(lock.ok()) << lock.error().render();
  }

  // An install that succeeds: the events, the replaced executable, the restart, and no reply.
  void expect_successful_install(std::optional<std::uint64_t> declared) {
    std::shared_ptr<test::RecordingSink> sink =
        harness_.send("install_launcher_update", R"({"version":"0.2.0"})");
    // Success is shown by a restart request, failure by an answer, so the wait ends on whichever
    // comes first.
    test::eventually([&] { return harness_.app->restart_requests() != 0 || sink->answer(); },
                     "a restart request or an answer");
    // A successful install replies nothing, because the process is about to restart.
    ASSERT_EQ(sink->answer(), std::nullopt) << test::describe(*sink->answer());
    EXPECT_EQ(harness_.app->restart_requests(), 1);
    EXPECT_EQ(test::read_file(executable()), package_);

    const std::vector<std::string> events = harness_.app->events_named("launcher-update-progress");
    ASSERT_GE(events.size(), 2u);
    // The last event is the install step, with downloaded and total both equal to the package size
    // even when the server declared no length.
    EXPECT_EQ(events.back(), install_payload(package_.size(), true, package_.size()));
    std::uint64_t received = 0;
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
      // Each piece adds to the count; the payload text is checked whole.
      std::uint64_t downloaded = std::stoull(events[i].substr(14));
      EXPECT_GT(downloaded, received);
      received = downloaded;
      EXPECT_EQ(events[i], install_payload(downloaded, false, declared));
    }
    // The download events add up to the whole package, so no piece was dropped.
    EXPECT_EQ(received, package_.size());
    // The busy flag and the library lock end with the process, not before.
    EXPECT_TRUE(state_->operation_running->load());
    EXPECT_EQ(prepare_library(library()).error().sentence(),
              "Another launcher operation is already running.");
  }

  test::TempDir dir_;
  test::HttpsServer server_;
  // Keys are kept under dir_, which is declared first and so already exists when the signer is
  // built.
  test::UpdateSigner signer_{dir_ / "keys"};
  // The current version 0.1.9 is below the published 0.2.0, so the default feed makes an offer;
  // client_options lets the updater trust the test server.
  LauncherUpdater updater_{{.executable = executable(),
                            .current_version = "0.1.9",
                            .platform = kPlatform,
                            .client_options = server_.client_options()}};
  GatedUpdater gated_;
  std::string original_;
  std::string package_;
  // Destroyed first: its tasks end before the updater and the server go.
  CommandHarness harness_;
  // Set in SetUp(); it holds the busy flags and the locked context that set_launcher_update()
  // edits.
  std::shared_ptr<LauncherState> state_;
};

TEST_F(LauncherUpdateCommands, CheckReplies) {
  // The check replies only the offered version, as a JSON string.
  EXPECT_EQ(harness_.call("check_launcher_update"), resolved("\"0.2.0\""));

  // A feed at the current version offers nothing, so the reply is null; the signature text is not
  // examined by a check.
  publish("0.1.9", package_url(), "unused");
  EXPECT_EQ(harness_.call("check_launcher_update"), resolved("null"));

  server_.always(kFeedPath, test::Reply::status_only(503));
  // The HTTP client's own message is passed through, with the full feed URL.
  EXPECT_EQ(harness_.call("check_launcher_update"),
            rejected("HTTP status server error (503 Service Unavailable) for url (" +
                     server_.base_url() + kFeedPath.substr(1) + ")"));

  set_launcher_update(LauncherUpdate{"not a url", signer_.public_key()});
  EXPECT_EQ(harness_.call("check_launcher_update"), rejected("Invalid launcher update endpoint."));
  set_launcher_update(std::nullopt);
  EXPECT_EQ(harness_.call("check_launcher_update"),
            rejected("Launcher updates are not configured in this build."));
  // The check flag is cleared after each of the failures above.
  EXPECT_FALSE(state_->launcher_check_running->load());
  EXPECT_FALSE(fs::exists(library())) << "a check touches no file";
}

TEST_F(LauncherUpdateCommands, SecondCheckIsRefusedWhileOneRuns) {
  test::Reply stalled = test::Reply::status_only(
      200, test::update_feed("0.2.0", {{kPlatform, FeedPackage{package_url(), package_.size(),
                                                               signer_.sign(package_, "c")}}}));
  // The feed reply stops part way through until release_stalls(), which keeps the first check
  // running.
  stalled.stall_after = 5;
  server_.script(kFeedPath, {stalled});
  // An operation in progress does not hold a check back.
  state_->operation_running->store(true);
  std::shared_ptr<test::RecordingSink> first = harness_.send("check_launcher_update");
  // Waits until the first check's request has reached the server, so the second call is certain to
  // overlap it.
  test::eventually([&] { return server_.count(kFeedPath) != 0; }, "the feed request");
  EXPECT_EQ(harness_.call("check_launcher_update"),
            rejected("Another launcher update check is already running."));
  server_.release_stalls();
  EXPECT_EQ(first->wait(), resolved("\"0.2.0\""));
  // Once the first check ends, its flag is free again and a new check is accepted.
  EXPECT_EQ(harness_.call("check_launcher_update"), resolved("\"0.2.0\""));
}

TEST_F(LauncherUpdateCommands, UpdaterNetworkWaitsLeaveTheRuntimeWorkersFree) {
  // The harness's runtime has two workers: one check and one install could hold both.
  harness_.app->set_self_updater(&gated_);
  std::shared_ptr<test::RecordingSink> check = harness_.send("check_launcher_update");
  std::shared_ptr<test::RecordingSink> install =
      harness_.send("install_launcher_update", R"({"version":"0.2.0"})");
  // Both the check and the install are now parked in the gated check().
  gated_.wait_for_waiting(2);

  const test::Answer status = harness_.call("get_status");
  ASSERT_TRUE(status.ok) << "get_status while both updater requests wait: "
                         << test::describe(status);
  // Meanwhile the install holds the busy flag and the library lock.
  EXPECT_TRUE(state_->operation_running->load());
  // install_game is refused while the install holds the busy flag.
  EXPECT_EQ(harness_.call("install_game"), rejected("Another operation is already running."));

  gated_.open();
  EXPECT_EQ(check->wait(), resolved("null"));
  // Nothing is offered, so the install also resolves null and gives up the flag and the lock.
  EXPECT_EQ(install->wait(), resolved("null"));
  EXPECT_FALSE(state_->launcher_check_running->load());
  expect_released();
}

// The server declares the length, so every download event carries it as total.
TEST_F(LauncherUpdateCommands, InstallsAndRestarts) { expect_successful_install(package_.size()); }

TEST_F(LauncherUpdateCommands, InstallWithoutDeclaredLength) {
  test::Reply undeclared = test::Reply::status_only(200, package_);
  // A chunked reply declares no length, so the download events carry total null.
  undeclared.chunked = true;
  server_.always(kPackagePath, undeclared);
  expect_successful_install(std::nullopt);
}

TEST_F(LauncherUpdateCommands, InstallRefusalsReleaseTheFlagAndTheLock) {
  std::string tampered = package_;
  // Flipping one bit of byte 500 keeps the length and the signature but breaks the match between
  // them.
  tampered[500] ^= 1;
  const std::string good = signer_.sign(package_, comment_for("0.2.0"));
  // Declared outside the cases so the lambdas can fill them; both are reset after each call,
  // because expect_released() needs the lock to be free.
  std::optional<OperationLock> foreign_lock;
  std::optional<test::RunningGame> game;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string args;
    test::Answer answer;
    // True when the refusal comes only after the package has been fetched.
    bool downloads;
  };
  const std::vector<Case> cases = {
      {"no version", [] {}, "{}",
       rejected("invalid args `version` for command `install_launcher_update`: command "
                "install_launcher_update missing required key version"),
       false},
      {"offer changed", [] {}, R"({"version":"0.1.99"})",
       rejected("The available launcher version changed. Check for updates again."), false},
      {"plain http package", [&] { publish("0.2.0", "http://127.0.0.1:9/zelku", good); },
       R"({"version":"0.2.0"})", rejected("Launcher updates require an HTTPS download URL."),
       false},
      {"nothing offered", [&] { publish("0.1.9", package_url(), good); }, R"({"version":"0.2.0"})",
       resolved("null"), false},
      {"package changed",
       [&] { server_.always(kPackagePath, test::Reply::status_only(200, tampered)); },
       R"({"version":"0.2.0"})", rejected("The launcher update signature is invalid."), true},
      {"signed for an older version",
       [&] { publish("0.2.0", package_url(), signer_.sign(package_, comment_for("0.1.0"))); },
       R"({"version":"0.2.0"})",
       rejected("The launcher update signature was made for another version or platform."), true},
      {"not configured", [&] { set_launcher_update(std::nullopt); }, R"({"version":"0.2.0"})",
       rejected("Launcher updates are not configured."), false},
      {"game running", [&] { game.emplace(library() / "versions" / "v" / "game-binary"); },
       R"({"version":"0.2.0"})", rejected("Close the game before updating the launcher."), false},
      {"endpoint not a url",
       [&] {
         // "::" is not a URL at all, so the install is refused on the endpoint itself.
         set_launcher_update(LauncherUpdate{"::", signer_.public_key()});
       },
       R"({"version":"0.2.0"})", rejected("Invalid launcher update endpoint."), false},
      {"library locked by another launcher",
       [&] { foreign_lock.emplace(std::move(prepare_library(library())).value()); },
       R"({"version":"0.2.0"})", rejected("Another launcher operation is already running."), false},
  };
  // Captured once, so each case starts again from the working endpoint and key.
  const LauncherUpdate configured = *(*state_->context.lock())->config.launcherUpdate;
  for (const Case& c : cases) {
    // Each case first restores the good feed, config and request log, so one arrange never leaks
    // into the next.
    publish("0.2.0", package_url(), good);
    set_launcher_update(configured);
    server_.clear_log();
    c.arrange();
    // Only events raised by this case's call are inspected.
    const std::size_t events_before = harness_.app->events().size();
    EXPECT_EQ(harness_.call("install_launcher_update", c.args), c.answer) << c.name;
    foreign_lock.reset();
    game.reset();
    // Cases refused before the download must not touch the package URL; signature failures fetch
    // it exactly once.
    EXPECT_EQ(server_.count(kPackagePath), c.downloads ? 1u : 0u) << c.name;
    const std::vector<std::pair<std::string, std::string>> events = harness_.app->events();
    // No refusal may reach the install step.
    for (std::size_t i = events_before; i < events.size(); ++i)
      EXPECT_EQ(events[i].second.find("\"installing\":true"), std::string::npos) << c.name;
    if (!c.downloads) {
      // A refusal before the download raises no progress event at all.
      EXPECT_EQ(events.size(), events_before) << c.name;
    }
    expect_released();
    EXPECT_EQ(test::read_file(executable()), original_) << c.name;
  }
  EXPECT_EQ(harness_.app->restart_requests(), 0);
  // These refusals write nothing to the launcher log.
  EXPECT_FALSE(fs::exists(library() / "launcher.log")) << "nothing is logged";
}

TEST_F(LauncherUpdateCommands, GameStartedDuringTheDownloadStopsTheInstall) {
  test::Reply stalled = test::Reply::status_only(200, package_);
  // The package reply stops part way through, so the game can be started while the download is in
  // progress.
  stalled.stall_after = 1'000;
  server_.always(kPackagePath, stalled);
  std::shared_ptr<test::RecordingSink> sink =
      harness_.send("install_launcher_update", R"({"version":"0.2.0"})");
  // The first progress event proves that the download has begun before the game starts.
  harness_.app->wait_for_events(1);
  test::RunningGame game(library() / "versions" / "v" / "game-binary");
  server_.release_stalls();
  // The game is looked for again after the download, and the install is refused there.
  EXPECT_EQ(sink->wait(), rejected("Close the game before updating the launcher."));
  for (const std::string& event : harness_.app->events_named("launcher-update-progress"))
    EXPECT_NE(event.find("\"installing\":false"), std::string::npos);
  EXPECT_EQ(test::read_file(executable()), original_);
  expect_released();
}

TEST(LauncherUpdateProgressJson, MembersSortedByName) {
  // Members come out in name order, and a missing total is written as null.
  EXPECT_EQ(serialize_launcher_update_progress(
                {.downloaded = 1'048'576, .installing = false, .total = std::nullopt}),
            "{\"downloaded\":1048576,\"installing\":false,\"total\":null}");
  EXPECT_EQ(serialize_launcher_update_progress({.downloaded = 7, .installing = true, .total = 7}),
            "{\"downloaded\":7,\"installing\":true,\"total\":7}");
  EXPECT_EQ(https_download_url_error(), "Launcher updates require an HTTPS download URL.");
}

}  // namespace
}  // namespace zelku
