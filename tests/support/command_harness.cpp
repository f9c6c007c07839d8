/*
 * Implements the reply sink, the fake window and the path a command takes from a test to
 * dispatch_command. send creates a fresh RecordingSink, send_to wraps it in a CommandReply inside
 * a CommandCall that carries the shared FakeApp, and dispatch_command either takes the call or
 * returns false, in which case the harness rejects it itself. The sink keeps the first answer
 * under its mutex and wakes wait(); later answers become test failures. FakeApp keeps each request
 * in a list for its kind and in one shared journal under a single mutex. It copies the scripted
 * picker or opener out of the lock before calling it.
 */
#include "support/command_harness.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace zelku::test {

std::string describe(const Answer& answer) {
  // The prefix is chosen by ok, so a rejection reads "error: " followed by its text.
  return (answer.ok ? "ok: " : "error: ") + answer.text;
}

// Both kinds of answer go through record, so a resolve after a reject, or the reverse, is caught
// as a second answer.
void RecordingSink::resolve(std::string json) { record(resolved(std::move(json))); }
void RecordingSink::reject(std::string text) { record(rejected(std::move(text))); }

// Besides the failure, a "<dropped>" rejection is stored, so a test blocked in wait() returns at
// once instead of waiting out its two minutes.
void RecordingSink::dropped() {
  ADD_FAILURE() << "a command dropped its reply handle without answering";
  record(rejected("<dropped>"));
}

// Only the first answer is kept. A later one adds a failure that names both answers and is
// discarded, and waiters are woken only when that first answer arrives.
void RecordingSink::record(Answer reply) {
  std::lock_guard lock(mutex_);
  if (answer_) {
    ADD_FAILURE() << "a second answer: " << describe(reply) << " after " << describe(*answer_);
    return;
  }
  answer_ = std::move(reply);
  answered_.notify_all();
}

Answer RecordingSink::wait() {
  std::unique_lock lock(mutex_);
  // The predicate lets an answer recorded before wait() was called return at once and ignores
  // spurious wakeups. Calling wait() again returns the same stored answer.
  if (!answered_.wait_for(lock, std::chrono::minutes(2), [&] { return answer_.has_value(); })) {
    ADD_FAILURE() << "no answer";
    // Returning a rejection instead of throwing lets the test go on and report its own
    // expectations after the time-out.
    return rejected("<no answer>");
  }
  return *answer_;
}

std::optional<Answer> RecordingSink::answer() const {
  std::lock_guard lock(mutex_);
  // Does not block: the optional is empty while the call is still unanswered.
  return answer_;
}

void FakeApp::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), std::move(payload_json));
  // Waiters re-check the event count under the same mutex, so an event emitted before
  // wait_for_events starts is still counted.
  event_arrived_.notify_all();
}

void FakeApp::wait_for_events(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // On time-out this only adds a failure and returns, so the caller's later checks run on whatever
  // events did arrive.
  if (!event_arrived_.wait_for(lock, std::chrono::minutes(2),
                               [&] { return events_.size() >= count; })) {
    ADD_FAILURE() << "only " << events_.size() << " events arrived";
  }
}

// The title and the journal entry are recorded before the picker runs, so they appear even when
// the script blocks or fails. The picker is copied and then called outside the lock, so a script
// may call note or set_picker without locking the mutex a second time. With no picker the result
// is an empty optional.
Result<std::optional<std::filesystem::path>> FakeApp::pick_folder(std::string title) {
  Picker picker;
  {
    std::lock_guard lock(mutex_);
    titles_.push_back(title);
    journal_.push_back("pick_folder");
    picker = picker_;
  }
  if (!picker) return std::optional<std::filesystem::path>();
  return picker(title);
}

// Follows the same pattern as pick_folder. With no opener scripted the result is nullopt.
std::optional<std::string> FakeApp::open_url(std::string url) {
  Opener opener;
  {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    journal_.push_back("open_url");
    opener = opener_;
  }
  if (!opener) return std::nullopt;
  return opener(url);
}

// Only records the request, with a journal entry such as "exit 3". Nothing is ended here.
void FakeApp::request_exit(int code) {
  std::lock_guard lock(mutex_);
  exits_.push_back(code);
  journal_.push_back("exit " + std::to_string(code));
}

void FakeApp::request_restart() {
  std::lock_guard lock(mutex_);
  ++restarts_;
  journal_.push_back("restart");
}

// A replacement made while a pick is running affects only later picks, because pick_folder calls
// its own copy.
void FakeApp::set_picker(Picker picker) {
  std::lock_guard lock(mutex_);
  picker_ = std::move(picker);
}

void FakeApp::set_opener(Opener opener) {
  std::lock_guard lock(mutex_);
  opener_ = std::move(opener);
}

// Returns a copy, so the caller can inspect it without holding the lock while commands keep
// emitting.
std::vector<std::pair<std::string, std::string>> FakeApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// Keeps the payloads of matching events in the order they were emitted.
std::vector<std::string> FakeApp::events_named(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> payloads;
  for (const auto& [event, payload] : events_) {
    if (event == name) payloads.push_back(payload);
  }
  return payloads;
}

std::vector<std::string> FakeApp::picker_titles() const {
  std::lock_guard lock(mutex_);
  return titles_;
}

std::vector<std::string> FakeApp::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<int> FakeApp::exit_requests() const {
  std::lock_guard lock(mutex_);
  return exits_;
}

int FakeApp::restart_requests() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

std::vector<std::string> FakeApp::journal() const {
  std::lock_guard lock(mutex_);
  return journal_;
}

void FakeApp::note(std::string entry) {
  std::lock_guard lock(mutex_);
  journal_.push_back(std::move(entry));
}

// The runtime is built with the argument 2. The registry, the app and the blocking pool take their
// defaults.
CommandHarness::CommandHarness() : runtime(2) {}

CommandHarness::~CommandHarness() = default;

// Rebuilt on every dispatch from the current members, so a ca_file set after construction reaches
// every later call.
CommandServices CommandHarness::services() {
  return CommandServices{
      .registry = registry, .runtime = runtime, .blocking = blocking, .ca_file = ca_file};
}

std::shared_ptr<LauncherState> CommandHarness::manage_state(
    const std::filesystem::path& data_dir, const std::filesystem::path& root, ReleaseConfig config,
    std::string platform, const HttpClientOptions& client_options) {
  Result<LauncherContext> context =
      build_launcher_context(root, std::move(config), std::move(platform), client_options);
  // A failed context shows up as a failure message that carries the rendered error.
  EXPECT_TRUE(context.ok()) << context.error().render();
  auto state = std::make_shared<LauncherState>(data_dir, std::move(*context));
  // When a state was already registered, manage returns false and this reports it, but the new
  // state is still returned.
  EXPECT_TRUE(registry.manage(state)) << "a LauncherState was registered before";
  return state;
}

std::shared_ptr<RecordingSink> CommandHarness::send(std::string name, std::string args_json) {
  // Each call gets its own sink, so answers to concurrent calls never share a slot.
  auto sink = std::make_shared<RecordingSink>();
  send_to(sink, std::move(name), std::move(args_json));
  return sink;
}

void CommandHarness::send_to(std::shared_ptr<RecordingSink> sink, std::string name,
                             std::string args_json) {
  CommandCall call{.name = std::move(name),
                   .args_json = std::move(args_json),
                   .app = app,
                   .reply = CommandReply(sink)};
  // A refused call must come back with its reply unanswered. The harness then rejects it with the
  // command_not_found text, so the sink receives exactly one answer on either path.
  if (!dispatch_command(services(), call)) {
    EXPECT_FALSE(call.reply.answered()) << "a refused call must stay untouched";
    std::move(call.reply).reject(command_not_found(call.name));
  }
}

Answer CommandHarness::call(std::string name, std::string args_json) {
  // Blocks until the reply arrives or the sink's two-minute limit passes.
  return send(std::move(name), std::move(args_json))->wait();
}

}  // namespace zelku::test
