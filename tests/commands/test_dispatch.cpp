// dispatch_command and the three inline commands, through the headless harness: name matching,
// the bridge's argument texts byte for byte, pause, game links and languages, and the one reply of
// a task whose job throws.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_job.hpp"
#include "core/launcher_config.hpp"
#include "core/launcher_state.hpp"
#include "platform/system_languages.hpp"
#include "support/command_harness.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"
#include "util/json_writer.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::rejected;
using test::resolved;

ReleaseConfig sample_config() { return test::sample_release_config(); }

// Each test gets its own temporary folder, harness and state, with the library at data/library, so
// no flag, link or log leaks between tests.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = harness.manage_state(dir / "data", dir / "data" / "library", sample_config());
  }

  // Registers a fresh GameLinks built from the given map; keys left out have no URL.
  void set_links(std::map<GameLink, std::optional<std::string>> links) {
    harness.registry.manage(std::make_shared<GameLinks>(GameLinks{std::move(links)}));
  }

  test::TempDir dir;
  CommandHarness harness;
  std::shared_ptr<LauncherState> state;
};

TEST_F(DispatchTest, NamesMatchByteForByte) {
  // Each name differs from a registered one only by case, spacing, separator or style, or is
  // empty, and each is refused with the name echoed back exactly as sent.
  for (std::string name : {"Get_status", "get_status ", " get_status", "GET_STATUS", "getStatus",
                           "", "get-status", "window.minimize"}) {
    EXPECT_EQ(harness.call(name), rejected("Command " + name + " not found")) << name;
  }
  // The exact names succeed, pause_download included, although nothing is running.
  EXPECT_TRUE(harness.call("get_status").ok);
  EXPECT_TRUE(harness.call("pause_download").ok);
  EXPECT_TRUE(harness.call("get_system_languages").ok);
}

// send does not wait, so both calls are in flight at once; each must still get its own reply.
TEST_F(DispatchTest, TwoQuickStatusCallsGetTwoReplies) {
  auto first = harness.send("get_status");
  auto second = harness.send("get_status");
  EXPECT_TRUE(first->wait().ok);
  EXPECT_TRUE(second->wait().ok);
}

// The replies are pinned byte for byte, positions included. For example, in
// `{"key":"website","key"` the second key's closing quote is character 22, hence column 22, and
// the six characters of `{"key"` put the EOF at column 6. An empty args text and a JSON array are
// both treated as a missing key.
TEST_F(DispatchTest, ArgumentErrorsUseTheBridgeTexts) {
  set_links({{GameLink::shop, "https://shop.example/"}});
  struct Case {
    const char* name;
    const char* args;
    const char* reply;
  };
  const Case cases[] = {
      {"open_game_link", "{}",
       "invalid args `key` for command `open_game_link`: command open_game_link missing required "
       "key key"},
      {"open_game_link", "",
       "invalid args `key` for command `open_game_link`: command "
       "open_game_link missing required key key"},
      {"open_game_link", "[\"shop\"]",
       "invalid args `key` for command `open_game_link`: command open_game_link missing required "
       "key key"},
      {"open_game_link", "{\"key\":\"Shop\"}",
       "invalid args `key` for command `open_game_link`: unknown variant `Shop`, expected one of "
       "`shop`, `website`, `discord` at line 1 column 13"},
      {"open_game_link", "{\"key\":null}",
       "invalid args `key` for command `open_game_link`: invalid type: null, expected value of "
       "enum at line 1 column 11"},
      {"open_game_link", "{\"key\":2}",
       "invalid args `key` for command `open_game_link`: invalid type: integer `2`, expected "
       "value of enum at line 1 column 8"},
      {"open_game_link", "{\"key\"",
       "invalid args `key` for command `open_game_link`: EOF while parsing an object at line 1 "
       "column 6"},
      {"launch_game", "{\"graphicsApi\":\"Vulkan\"}",
       "invalid args `graphicsApi` for command `launch_game`: unknown variant `Vulkan`, expected "
       "one of `automatic`, `vulkan`, `dx11`, `dx12` at line 1 column 23"},
      {"launch_game", "{\"graphicsApi\":\"dx10\"}",
       "invalid args `graphicsApi` for command `launch_game`: unknown variant `dx10`, expected "
       "one of `automatic`, `vulkan`, `dx11`, `dx12` at line 1 column 21"},
      // A repeated member is refused, wherever it is: neither the first nor the last counts.
      {"open_game_link", "{\"key\":\"website\",\"key\":\"shop\"}",
       "invalid args `key` for command `open_game_link`: duplicate field `key` at line 1 column "
       "22"},
      {"open_game_link", "{\"key\":\"shop\",\"more\":[{\"a\":1,\"a\":2}]}",
       "invalid args `key` for command `open_game_link`: duplicate field `a` at line 1 column 32"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness.call(c.name, c.args), rejected(c.reply)) << c.name << " " << c.args;
  }
  // No case got far enough to hand a URL to the opener.
  EXPECT_TRUE(harness.app->opened_urls().empty());
  // Argument errors set no flag and write no log.
  EXPECT_FALSE(state->operation_running->load());
  EXPECT_FALSE(fs::exists(dir / "data" / "library" / "launcher.log"));
}

// The bare harness has nothing registered, so each command fails on its first shared value, which
// the reply names by its bookkeeping name (state, links, source) rather than by its type.
TEST_F(DispatchTest, MissingSharedValueNamesItsBookkeepingName) {
  CommandHarness bare;
  EXPECT_EQ(bare.call("get_status"),
            rejected("shared value `state` of command `get_status` is not registered"));
  EXPECT_EQ(bare.call("open_game_link", "{\"key\":\"shop\"}"),
            rejected("shared value `links` of command `open_game_link` is not registered"));
  EXPECT_EQ(bare.call("get_news"),
            rejected("shared value `source` of command `get_news` is not registered"));
}

TEST_F(DispatchTest, PauseSetsTheSharedFlagAlsoWhenNothingRuns) {
  // The snapshot's paused flag is reached through a pointer, so the copy sees the flag that the
  // command sets on the state.
  Result<LauncherContext> copy = snapshot_context(*state);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(harness.call("pause_download"), resolved("null"));
  EXPECT_TRUE(copy->paused->load());

  // The next operation starts with the flag cleared.
  Result<OperationGuard> guard = begin_operation(*state);
  ASSERT_TRUE(guard.ok());
  EXPECT_FALSE(copy->paused->load());
}

// The chosen folder under usb/games was never created, so pause fails with kFolderUnavailable
// before it touches the flag.
TEST(PauseTest, UnreachableChosenFolderLeavesTheFlagAlone) {
  test::TempDir dir;
  CommandHarness harness;
  auto state = harness.manage_state(dir / "data", dir / "usb" / "games", sample_config());
  EXPECT_EQ(harness.call("pause_download"), rejected(std::string(kFolderUnavailable)));
  // context.lock() yields an optional; the flag is read through the locked context.
  auto locked = state->context.lock();
  ASSERT_TRUE(locked.has_value());
  EXPECT_FALSE((*locked)->paused->load());
}

// Each case builds its own harness, so opened_urls holds at most that case's URL. The args carry
// an unknown member `extra`, which is accepted. An upper-case scheme and host are lowered and gain
// a trailing slash. Whitespace or stray characters anywhere give "Invalid game link.", and so does
// text that does not parse as a URL. Well-formed links that are not HTTPS, or that carry a user or
// password, get the HTTPS-only text instead.
TEST_F(DispatchTest, GameLinksAreCheckedBeforeTheOpenerSeesThem) {
  struct Case {
    std::optional<std::string> configured;  // none: the key has no URL
    test::Answer reply;
    std::optional<std::string> opened;
  };
  const std::string https_only = "Game links must use HTTPS without credentials.";
  const std::vector<Case> cases = {
      {"https://shop.example/store?x=1#top", resolved("null"),
       "https://shop.example/store?x=1#top"},
      {"HTTPS://SHOP.EXAMPLE", resolved("null"), "https://shop.example/"},
      {std::nullopt, rejected("This game link is not configured."), std::nullopt},
      {" https://shop.example/", rejected("Invalid game link."), std::nullopt},
      {"https://shop.example/\t", rejected("Invalid game link."), std::nullopt},
      {"https://shop.\nexample/", rejected("Invalid game link."), std::nullopt},
      {"https://shop.example/\xC2\xA0", rejected("Invalid game link."), std::nullopt},
      {"https://shop.example/\xE3\x80\x80", rejected("Invalid game link."), std::nullopt},
      {"https://shop.example/\xC2\x85", rejected("Invalid game link."), std::nullopt},
      {"https://", rejected("Invalid game link."), std::nullopt},
      {"shop.example", rejected("Invalid game link."), std::nullopt},
      {"http://shop.example/", rejected(https_only), std::nullopt},
      {"https://user@shop.example/", rejected(https_only), std::nullopt},
      {"https://:secret@shop.example/", rejected(https_only), std::nullopt},
      {"mailto:shop@example.com", rejected(https_only), std::nullopt},
  };
  for (const Case& c : cases) {
    CommandHarness harness;
    harness.registry.manage(
        std::make_shared<GameLinks>(GameLinks{{{{GameLink::discord, c.configured}}}}));
    EXPECT_EQ(harness.call("open_game_link", "{\"key\":\"discord\",\"extra\":1}"), c.reply)
        << c.configured.value_or("<null>");
    std::vector<std::string> expected_opened;
    if (c.opened) expected_opened.push_back(*c.opened);
    // On success exactly one URL reaches the opener, in its checked form; on refusal none does.
    EXPECT_EQ(harness.app->opened_urls(), expected_opened);
  }
}

// An empty GameLinks treats every key as unconfigured. In the second harness the opener's error
// text becomes the rejection text verbatim.
TEST_F(DispatchTest, LinkWithoutAnyLinksBlockAndOpenerFailure) {
  harness.registry.manage(std::make_shared<GameLinks>(GameLinks{}));
  EXPECT_EQ(harness.call("open_game_link", "{\"key\":\"website\"}"),
            rejected("This game link is not configured."));

  CommandHarness failing;
  failing.registry.manage(std::make_shared<GameLinks>(
      GameLinks{{{{GameLink::website, "https://myrrowzelku.example/"}}}}));
  // The opener reports failure by returning a text.
  failing.app->set_opener([](const std::string&) { return std::string("no browser found"); });
  EXPECT_EQ(failing.call("open_game_link", "{\"key\":\"website\"}"), rejected("no browser found"));
}

// The expected array is built with the same writer from system_languages(), so the test holds on
// any machine; the args object is ignored.
TEST_F(DispatchTest, LanguagesAreTheSystemListAsJson) {
  json::Writer expected;
  expected.begin_array();
  for (const std::string& language : system_languages()) expected.string(language);
  expected.end_array();
  EXPECT_EQ(harness.call("get_system_languages", "{\"ignored\":true}"), resolved(expected.text()));
}

// The guard is taken on the test thread and moved into the job, so the job holds the busy flag.
// reply_after_job turns the thrown exception into a single rejection built by failed_job_text from
// the command name and the exception text. The flag is already cleared once the reply has been
// seen.
TEST_F(DispatchTest, ThrowingJobRepliesOnceWithTheFailedJobTextAfterItsGuardIsGone) {
  std::optional<OperationGuard> guard = OperationGuard::try_acquire(state->operation_running);
  ASSERT_TRUE(guard.has_value());
  auto sink = std::make_shared<test::RecordingSink>();
  reply_after_job(harness.services(), "install_game", CommandReply(sink),
                  [guard = hold(std::move(*guard))]() -> JobOutcome {
                    throw std::runtime_error("index out of range");
                  });
  EXPECT_EQ(sink->wait(), rejected(failed_job_text("install_game", "index out of range")));
  EXPECT_FALSE(state->operation_running->load());
}

}  // namespace
}  // namespace zelku
