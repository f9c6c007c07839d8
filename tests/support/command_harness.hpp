// CommandHarness: runs page commands headless, as the window's bridge would: dispatch_command by
// name with JSON argument text, real pools, and a FakeApp in place of the window that records
// events, exit and restart requests and answers the folder picker and the link opener from a
// script. Every reply is collected by a RecordingSink, which fails the test when a call is answered
// twice or dropped unanswered.
//
//   CommandHarness harness;
//   harness.registry.manage(state);
//   Answer reply = harness.call("get_status");           // waits for the one reply
//   EXPECT_TRUE(reply.ok);  reply.text                   // the JSON value or the error text
//   harness.app->events()                                // ("install-progress", payload) pairs
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/app_handle.hpp"
#include "commands/command_reply.hpp"
#include "commands/dispatch.hpp"
#include "core/app_registry.hpp"
#include "core/launcher_config.hpp"
#include "core/launcher_state.hpp"
#include "net/http_client.hpp"
#include "platform/task_pools.hpp"

namespace zelku::test {

// One answer: the resolved JSON text (ok) or the rejection text.
struct Answer {
  bool ok = false;
  std::string text;

  friend bool operator==(const Answer&, const Answer&) = default;
};

inline Answer resolved(std::string json) { return {true, std::move(json)}; }
inline Answer rejected(std::string text) { return {false, std::move(text)}; }
// For readable failures: "ok: <text>" or "error: <text>".
std::string describe(const Answer& answer);
inline void PrintTo(const Answer& answer, std::ostream* out) { *out << describe(answer); }

class RecordingSink : public ReplySink {
 public:
  void resolve(std::string json) override;
  void reject(std::string text) override;
  void dropped() override;

  // Waits for the answer (no time-out short of a hung test: two minutes, then a failure).
  Answer wait();
  std::optional<Answer> answer() const;

 private:
  void record(Answer reply);
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<Answer> answer_;
};

class FakeApp : public AppHandle {
 public:
  using Picker = std::function<Result<std::optional<std::filesystem::path>>(const std::string&)>;
  using Opener = std::function<std::optional<std::string>(const std::string&)>;

  void emit(std::string_view event, std::string payload_json) override;
  Result<std::optional<std::filesystem::path>> pick_folder(std::string title) override;
  std::optional<std::string> open_url(std::string url) override;
  void request_exit(int code) override;
  void request_restart() override;
  SelfUpdater* self_updater() override { return updater_; }

  // Scripting. The picker answers "cancelled" and the opener succeeds unless told otherwise.
  void set_picker(Picker picker);
  void set_opener(Opener opener);
  void set_self_updater(SelfUpdater* updater) { updater_ = updater; }

  // What the commands did, in order.
  std::vector<std::pair<std::string, std::string>> events() const;
  std::vector<std::string> events_named(std::string_view name) const;  // their payloads
  // Waits until at least `count` events were delivered.
  void wait_for_events(std::size_t count) const;
  std::vector<std::string> picker_titles() const;
  std::vector<std::string> opened_urls() const;
  std::vector<int> exit_requests() const;
  int restart_requests() const;
  // Appended to by every request above, for checking order against replies.
  std::vector<std::string> journal() const;
  void note(std::string entry);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable event_arrived_;
  Picker picker_;
  Opener opener_;
  SelfUpdater* updater_ = nullptr;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::string> titles_;
  std::vector<std::string> opened_;
  std::vector<int> exits_;
  int restarts_ = 0;
  std::vector<std::string> journal_;
};

class CommandHarness {
 public:
  CommandHarness();
  ~CommandHarness();

  // Starts a call; the sink receives its reply. A name dispatch_command refuses is answered at once
  // with the bridge's rejection.
  std::shared_ptr<RecordingSink> send(std::string name, std::string args_json = "{}");
  // The same with a sink of the test's own (to look at the world when the reply arrives).
  void send_to(std::shared_ptr<RecordingSink> sink, std::string name, std::string args_json);
  // send() and wait for the reply.
  Answer call(std::string name, std::string args_json = "{}");

  CommandServices services();

  // Builds a LauncherState for the library folder `root` (data folder `data_dir`) and registers it.
  std::shared_ptr<LauncherState> manage_state(const std::filesystem::path& data_dir,
                                              const std::filesystem::path& root,
                                              ReleaseConfig config,
                                              std::string platform = "linux-x86_64",
                                              const HttpClientOptions& client_options = {});

  AppRegistry registry;
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  std::optional<std::string> ca_file;
  // Destroyed in reverse: tasks drain first (they may still hand jobs to the pool).
  BlockingPool blocking;
  CommandRuntime runtime;
};

}  // namespace zelku::test
