/*
 * Drives PageBridge directly with raw message strings and records each reply. A message gets
 * bridge_token() prepended by send, or is passed as is through send_sealed, and goes to handle()
 * with a CommandReply whose RecordingSink writes into a fresh Answer. Window commands reach
 * RecordingWindow, which logs each action by name. The fixture's launcher handler accepts only
 * get_status and logs its name with the raw argument JSON. Checks compare the resolved or rejected
 * text, and use the two logs to confirm that refused or malformed messages reached neither.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/launcher_config.hpp"
#include "shell/messages.hpp"
#include "shell/page_bridge.hpp"
#include "util/sentence.hpp"

namespace {

// Holds what the sink was told: resolved carries the JSON result and rejected the refusal text,
// and each test checks the one it expects.
struct Answer {
  std::optional<std::string> resolved;
  std::optional<std::string> rejected;
};

class RecordingSink final : public zelku::ReplySink {
 public:
  explicit RecordingSink(Answer& answer) : answer_(answer) {}
  void resolve(std::string json) override { answer_.resolved = std::move(json); }
  void reject(std::string text) override { answer_.rejected = std::move(text); }
  // A dropped reply is stored as the rejection "dropped", so a test that expects a resolution
  // fails visibly instead of seeing both members empty.
  void dropped() override { answer_.rejected = "dropped"; }

 private:
  // Refers to the Answer on send_sealed's stack, so writes through this sink are only meaningful
  // until send_sealed returns.
  Answer& answer_;
};

class RecordingWindow final : public zelku::WindowControls {
 public:
  void minimize() override { actions.push_back("minimize"); }
  void toggle_maximize() override { actions.push_back("toggle_maximize"); }
  void close() override { actions.push_back("close"); }
  void start_dragging() override { actions.push_back("start_dragging"); }
  void internal_toggle_maximize() override { actions.push_back("internal_toggle_maximize"); }
  // Holds the actions in call order, so CarriedShellCommandsWork can compare them with the order
  // in which it sent the commands.
  std::vector<std::string> actions;
};

class PageBridgeTest : public ::testing::Test {
 protected:
  // Sends `message` as the bridge script does, with the token in front.
  Answer send(const std::string& message, zelku::PageOrigin origin = {"main", true}) {
    return send_sealed(zelku::bridge_token() + message, origin);
  }
  Answer send_sealed(const std::string& sealed, zelku::PageOrigin origin = {"main", true}) {
    Answer answer;
    // The sink writes into `answer` by reference, so the returned copy holds only replies given
    // before handle() returned.
    bridge.handle(sealed, origin, zelku::CommandReply(std::make_shared<RecordingSink>(answer)));
    return answer;
  }

  // An empty asset table is enough, since no test here asks for assets; the configuration is the
  // compiled-in one.
  zelku::AppContext context = zelku::build_application_context(zelku::AssetTable({}, {}, {}),
                                                               zelku::embedded_launcher_config());
  RecordingWindow window;
  std::vector<std::string> launcher_calls;
  // Declared after context and window, and members are initialised in declaration order, so both
  // exist when the bridge receives them.
  zelku::PageBridge bridge{context, window,
                           [this](zelku::CommandCall& call) {
                             // Returning false declines the call, and the bridge then rejects it
                             // with "Command <name> not found", as the unknown-command check
                             // shows.
                             if (call.name != "get_status") return false;
                             launcher_calls.push_back(call.name + " " + call.args_json);
                             // The reply is moved out, so it can be given only once; "{}" is the
                             // result the tests compare resolved against.
                             std::move(call.reply).resolve("{}");
                             return true;
                           },
                           nullptr};
};

TEST_F(PageBridgeTest, LauncherCommandsGoToTheHandlerWithTheirArguments) {
  // The arguments mix every JSON value kind, including an escaped newline inside a string, and the
  // handler must receive them as the same compact text with the escape kept.
  Answer status = send(R"({"cmd":"get_status","args":{"a":[1,"x\n",true,null,{"b":2.5}]}})");
  EXPECT_EQ(status.resolved, "{}");
  EXPECT_EQ(launcher_calls,
            std::vector<std::string>{R"(get_status {"a":[1,"x\n",true,null,{"b":2.5}]})"});
  // An unknown name falls through the handler's false and becomes a "not found" rejection, not a
  // malformed-message one.
  EXPECT_EQ(send(R"({"cmd":"install_everything","args":{}})").rejected,
            "Command install_everything not found");
}

TEST_F(PageBridgeTest, CarriedShellCommandsWork) {
  for (const char* command : {"window.minimize", "window.toggle_maximize", "window.close",
                              "window.start_dragging", "window.internal_toggle_maximize"})
    EXPECT_EQ(send(std::string(R"({"cmd":")") + command + R"(","args":{}})").resolved, "null");
  // Each command was sent once, so the log must hold exactly one action per command, in the order
  // sent; each command also resolved with the JSON text null.
  EXPECT_EQ(window.actions,
            (std::vector<std::string>{"minimize", "toggle_maximize", "close", "start_dragging",
                                      "internal_toggle_maximize"}));
  EXPECT_EQ(send(R"({"cmd":"app.name","args":{}})").resolved, R"("Myrrow Zelku")");
  // The version comes back as a quoted JSON string of the compile-time ZELKU_APP_VERSION macro.
  EXPECT_EQ(send(R"({"cmd":"app.version","args":{}})").resolved,
            std::string("\"") + ZELKU_APP_VERSION + "\"");
  EXPECT_EQ(send(R"({"cmd":"app.identifier","args":{}})").resolved,
            R"("games.myrrowzelku.launcher")");
}

TEST_F(PageBridgeTest, ListenersAreCountedPerEvent) {
  EXPECT_FALSE(bridge.has_listeners("install-progress"));
  // Each listen resolves with an id, and the two ids must differ so that one registration can be
  // removed without the other.
  Answer first = send(R"({"cmd":"event.listen","args":{"event":"install-progress"}})");
  Answer second = send(R"({"cmd":"event.listen","args":{"event":"install-progress"}})");
  ASSERT_TRUE(first.resolved && second.resolved);
  EXPECT_NE(first.resolved, second.resolved);
  EXPECT_TRUE(bridge.has_listeners("install-progress"));
  EXPECT_FALSE(bridge.has_listeners("launcher-update-progress"));
  // The resolved id is spliced in as raw text, so it must already be valid JSON for the eventId
  // member.
  send(R"({"cmd":"event.unlisten","args":{"event":"install-progress","eventId":)" +
       *first.resolved + "}}");
  // One registration remains, so the event still counts as listened to; only removing the second
  // one empties it.
  EXPECT_TRUE(bridge.has_listeners("install-progress"));
  send(R"({"cmd":"event.unlisten","args":{"event":"install-progress","eventId":)" +
       *second.resolved + "}}");
  EXPECT_FALSE(bridge.has_listeners("install-progress"));
  // A listen without an event name is rejected, not registered.
  EXPECT_TRUE(send(R"({"cmd":"event.listen","args":{}})").rejected);
}

// Covers two refusals: commands the page is not granted, and any command from an origin that
// differs from the default in either member. path.join gets the separate unsupported-command text
// instead.
TEST_F(PageBridgeTest, RefusesWhatIsNotGrantedAndEveryoneElse) {
  struct Case {
    std::string cmd;
    zelku::PageOrigin origin;
    std::string rejection;
  };
  const zelku::PageOrigin outside{"main", false};
  const std::vector<Case> cases = {
      {"window.hide", {"main", true}, zelku::access_refused_text("window.hide")},
      {"window.set_size", {"main", true}, zelku::access_refused_text("window.set_size")},
      {"window.maximize", {"main", true}, zelku::access_refused_text("window.maximize")},
      {"opener.open_url", {"main", true}, zelku::access_refused_text("opener.open_url")},
      {"dialog.open", {"main", true}, zelku::access_refused_text("dialog.open")},
      {"updater.check", {"main", true}, zelku::access_refused_text("updater.check")},
      {"window.minimize", outside, zelku::access_refused_text("window.minimize")},
      {"get_status", outside, zelku::access_refused_text("get_status")},
      {"get_status", {"other", true}, zelku::access_refused_text("get_status")},
      {"path.join", {"main", true}, zelku::unsupported_command_text("path.join")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(send(R"({"cmd":")" + c.cmd + R"(","args":{}})", c.origin).rejected, c.rejection)
        << c.cmd;
  // Nothing refused may reach the window or the launcher handler, including commands they would
  // serve from the default origin.
  EXPECT_TRUE(window.actions.empty());
  EXPECT_TRUE(launcher_calls.empty());
}

TEST_F(PageBridgeTest, MalformedMessagesAreRefused) {
  for (const char* message :
       {"", "[]", "{}", R"({"cmd":5})", R"({"cmd":"get_status","args":[]})", "{not json"}) {
    Answer answer = send(message);
    ASSERT_TRUE(answer.rejected) << message;
    // Only the start is compared: the text kMalformedMessage gives with an empty detail. Any
    // detail that follows is therefore accepted.
    EXPECT_TRUE(answer.rejected->starts_with(zelku::fill_in(zelku::kMalformedMessage, {""})))
        << *answer.rejected;
  }
  EXPECT_TRUE(launcher_calls.empty());
}

// A message of `size` bytes: get_status with one string argument filling the rest.
std::string status_message_of_size(std::size_t size) {
  const std::string head = R"({"cmd":"get_status","args":{"a":")";
  const std::string tail = R"("}})";
  // The head is 33 bytes and the tail 3, so the filler is size − 36 x's; size must be at least 36,
  // or the unsigned subtraction wraps.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(PageBridgeTest, SizeBytesAndRepeatedMembersAreCheckedBeforeAnyCommand) {
  using namespace std::string_literals;
  auto malformed = [](std::string_view what) {
    return zelku::fill_in(zelku::kMalformedMessage, {what});
  };
  struct Case {
    std::string message;
    std::string rejection;
  };
  // The s suffix on the NUL case keeps the bytes after the NUL, which a plain literal would cut
  // off. A duplicate's column is the closing quote of the repeated key. In the first cmd case,
  // {"cmd":"get_status", takes 20 columns, so the second "cmd" spans columns 21 to 25. In the args
  // case, 35 columns come before the second "args", which ends at 41.
  const std::vector<Case> cases = {
      {status_message_of_size(zelku::MAX_MESSAGE_BYTES + 1), malformed(zelku::kMessageTooLarge)},
      {"{\"cmd\":\"get_status\"}\0{{{"s, malformed(zelku::kMessageHasNul)},
      {"{\"cmd\":\"get_status\",\"args\":{\"a\":\"\xff\"}}", malformed(zelku::kMessageNotUtf8)},
      {R"({"cmd":"get_status","cmd":"launch_game"})",
       malformed("duplicate field `cmd` at line 1 column 25")},
      {R"({"cmd":"get_status","args":{"a":1},"args":{}})",
       malformed("duplicate field `args` at line 1 column 41")},
      {R"({"cmd":"get_status","args":{"a":[{"b":1,"b":2}]}})",
       malformed("duplicate field `b` at line 1 column 43")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(send(c.message).rejected, c.rejection) << c.message.substr(0, 80);
  // Every one of these messages names get_status, yet none may reach the handler.
  EXPECT_TRUE(launcher_calls.empty());

  // Exactly the limit is read.
  EXPECT_EQ(send(status_message_of_size(zelku::MAX_MESSAGE_BYTES)).resolved, "{}");
}

TEST_F(PageBridgeTest, MessagesWithoutTheTokenAreNotRead) {
  const std::string token = zelku::bridge_token();
  // The token is 64 lowercase hexadecimal characters.
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

  std::string wrong = token;
  // Flips only the last character between '0' and '1'. The result has the token's length and
  // alphabet but differs from it in one place.
  wrong[63] = wrong[63] == '0' ? '1' : '0';
  const std::string status = R"({"cmd":"get_status","args":{}})";
  for (const std::string& sealed :
       {status, wrong + status, token.substr(0, 32) + status, token.substr(0, 63), std::string()}) {
    EXPECT_EQ(send_sealed(sealed).rejected, std::string(zelku::kMessageNotFromMainFrame)) << sealed;
  }
  EXPECT_TRUE(launcher_calls.empty());
  // The same message with the full token is served, so each refusal above came from the token
  // alone.
  EXPECT_EQ(send_sealed(token + status).resolved, "{}");
}

}  // namespace
