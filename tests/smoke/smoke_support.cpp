/*
 * Starts each child with posix_spawn as the leader of a new process group, with its output
 * appended to one file, and keeps the child's status once it is reaped. Process::running is the
 * one place that reaps, and wait_until, end_group and the fixture's waits all poll through it, so
 * a status is decoded once and kept. SmokeTest builds on Process. start_in_display wraps a binary
 * in xvfb-run and dbus-run-session with the fixture's environment. wait_for reads the probe's
 * report file until a line matches, the process ends or PATIENCE passes, and on failure it ends
 * the group and shows what it saw.
 */
#include "smoke/smoke_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of environ to the program; merged_environment reads it as the base
// of every child's environment.
extern char** environ;

namespace zelku::smoke {

namespace {

// How long the group gets to end on SIGTERM before it is killed.
constexpr auto GRACE = 10s;
// The pause between two looks at a process in wait_until and end_group.
constexpr auto POLL = 20ms;

// Starts from the test's own environment and lays env over it: a value adds or replaces a
// variable, and nullopt removes it. Example: DISPLAY=:1 in environ with env {DISPLAY: nullopt,
// LANGUAGE: "en"} gives a list without DISPLAY and with LANGUAGE=en. The map keeps one entry per
// name, so a name that appears twice keeps its later value, and the result comes out sorted by
// name.
std::vector<std::string> merged_environment(const Env& env) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    auto eq = text.find('=');
    // Splits at the first '=', so a value that holds '=' stays whole: A=b=c gives A and b=c. An
    // entry without '=' is dropped.
    if (eq != std::string::npos) merged[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [key, value] : env) {
    if (value)
      merged[key] = *value;
    else
      merged.erase(key);
  }
  std::vector<std::string> entries;
  for (const auto& [key, value] : merged) entries.push_back(key + "=" + value);
  return entries;
}

// Builds the null-terminated array posix_spawn takes, pointing into the strings' own buffers; the
// pointers hold only while `texts` lives unchanged, so the constructor keeps its copies as locals
// until posix_spawn has returned.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Folds a waitpid status into one number: the exit code, or 128 plus the signal for a killed
// process (SIGKILL gives 137, SIGTERM 143), or -1 for any other state.
int decoded(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// One block of a failure message: a header with the title and file name, then the text with a
// newline added if it lacks one, or "(empty)".
std::string section(const std::string& title, const fs::path& path) {
  std::string text = read_file(path);
  return "--- " + title + " (" + path.filename().string() + "):\n" +
         (text.empty() ? "(empty)\n" : text + (text.ends_with('\n') ? "" : "\n"));
}

}  // namespace

// Splits the whole file at '\n'; a last line without a newline still counts, and an empty file
// gives no lines.
std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Process::Process(const std::vector<std::string>& argv, const Env& env, fs::path output)
    : output_(std::move(output)) {
  // The copy is needed because posix_spawn takes non-const char pointers into the argument
  // strings.
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = merged_environment(env);
  std::vector<char*> arg_pointers = pointers_to(args);
  std::vector<char*> env_pointers = pointers_to(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opens `output` as descriptor 1 (appending, created with mode 0600), then duplicates it onto 2,
  // so standard output and error land in one file in the order written.
  posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group id of 0 makes the child lead a new group whose id is its pid, which end_group reaches
  // as -pid_.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // arg_pointers[0] is used as the path, and posix_spawn does not search PATH, so the first
  // argument must name the binary by its path.
  if (posix_spawn(&pid_, arg_pointers[0], &actions, &attributes, arg_pointers.data(),
                  env_pointers.data()) != 0) {
    // started() is then false, so end_group does nothing, and the kept status 127 makes running()
    // answer without calling waitpid.
    pid_ = -1;
    status_ = 127;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

// Runs on every way out of a test, failed assertions included, so no Xvfb or launcher outlives its
// test.
Process::~Process() { end_group(); }

bool Process::running() {
  // Once a status is kept the child has been reaped and its pid may be reused, so waitpid is not
  // called again.
  if (status_) return false;
  int status = 0;
  pid_t reaped = 0;
  // WNOHANG makes this a look rather than a wait; a call cut short by a signal is retried.
  do {
    reaped = ::waitpid(pid_, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return true;
  // Any other result, such as an error, is kept as -1, so later calls stop at the check above.
  status_ = reaped == pid_ ? decoded(status) : -1;
  return false;
}

// The deadline is checked only while the process still runs, so a process that ended just in time
// still yields its status.
std::optional<int> Process::wait_until(Clock::time_point deadline) {
  while (running()) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(POLL);
  }
  return status_;
}

// Signal 0 sent to the negative pid only checks whether any member of the group exists.
bool Process::group_alive() const { return started() && ::kill(-pid_, 0) == 0; }

void Process::end_group() {
  if (!started()) return;
  // Reaps a leader that has already ended, so its zombie no longer counts as a living member in
  // group_alive.
  running();
  if (group_alive()) {
    ::kill(-pid_, SIGTERM);
    // The group gets up to GRACE (10 s) to go on SIGTERM, with a look every POLL, and each look
    // reaps the leader first.
    const auto deadline = Clock::now() + GRACE;
    while (Clock::now() < deadline) {
      running();
      if (!group_alive()) break;
      std::this_thread::sleep_for(POLL);
    }
    if (group_alive()) ::kill(-pid_, SIGKILL);
  }
  // Killed, the leader ends at once; the bound only keeps a stuck kernel wait from hanging here.
  wait_until(Clock::now() + GRACE);
}

// Reads only the kept status and never reaps, so a process whose end running() has not yet seen
// reads as "running".
std::string describe(const Process& process) {
  if (!process.started()) return "never started";
  if (auto status = process.status()) return "ended with status " + std::to_string(*status);
  return "running";
}

// The getter and setter on shell.emit send the page's own handler to pageEmit. Every read returns
// a wrapper that counts install-progress events in `received`, hands them to window.onProgress if
// it is set, and then passes every event on to the page's handler.
const std::string PROBE_PRELUDE = R"JS(
const report = (line) => window.webkit.messageHandlers.zelkuProbe.postMessage(String(line));
const shell = window.__ZELKU_SHELL__;
const call = (cmd, args = {}) => shell.ipc(JSON.stringify({ cmd, args }));
// For texts that stay once shown (labels drawn from the configuration).
const rendered = (text) => new Promise((resolve) => {
  const check = () => document.body && document.body.innerText.toLowerCase().includes(text)
    ? resolve() : setTimeout(check, 50);
  check();
});
// For the status line, which passes through states: resolves with the first of `labels` it shows.
const shown = (...labels) => new Promise((resolve) => {
  let last = null;
  const check = () => {
    const line = document.querySelector(".status-text");
    const text = line ? line.textContent.trim().toLowerCase() : "";
    if (text !== last) report("shown " + (last = text));
    if (labels.includes(text)) resolve(text); else setTimeout(check, 50);
  };
  check();
});
let received = 0;
let pageEmit = null;
Object.defineProperty(shell, "emit", {
  get() { return (name, payload) => { if (name === "install-progress") { received++; window.onProgress?.(payload); } pageEmit?.(name, payload); }; },
  set(handler) { pageEmit = handler; },
});
)JS";

SmokeTest::SmokeTest() {
  fs::create_directories(data);
  fs::create_directories(runtime);
  // The runtime folder is owner-only (0700); the bridge tests show the launcher refuses a runtime
  // folder that others may write.
  fs::permissions(runtime, fs::perms::owner_all);
}

Env SmokeTest::base_env() const {
  return {{"XDG_DATA_HOME", data.string()},
          {"XDG_RUNTIME_DIR", runtime.string()},
          {"HOME", (dir / "home").string()},
          {"ZELKU_PROBE_REPORT", report.string()},
          {"LANGUAGE", "en"},
          {"WAYLAND_DISPLAY", std::nullopt}};
}

// extra is laid over base_env one variable at a time, and nullopt removes a variable. xvfb-run -a
// picks a free display number, and -s gives Xvfb a 1400x900 screen at 24 bits. dbus-run-session
// gives the binary a session bus of its own, and all of these run inside the Process's group.
std::unique_ptr<Process> SmokeTest::start_in_display(const std::string& binary, const Env& extra) {
  Env env = base_env();
  for (const auto& [key, value] : extra) env[key] = value;
  return std::make_unique<Process>(
      std::vector<std::string>{"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1400x900x24",
                               "/usr/bin/dbus-run-session", "--", binary},
      env, output);
}

std::string SmokeTest::wait_for(const std::string& what,
                                const std::function<bool(const std::string&)>& match,
                                Process& process) {
  const auto deadline = Clock::now() + PATIENCE;
  while (true) {
    // The process is looked at before the report, so a line written just before the end counts.
    bool ended = !process.running();
    // The whole report is read again on each turn and searched from the top, so the first matching
    // line is returned however old it is; two waits for the same prefix return the same line.
    for (const std::string& line : lines_of(report))
      if (match(line)) return line;
    if (ended) {
      process.end_group();
      ADD_FAILURE() << "awaited " << what << ", but the process " << describe(process) << " first\n"
                    << seen(process);
      return {};
    }
    if (Clock::now() >= deadline) {
      process.end_group();
      ADD_FAILURE() << "awaited " << what << " for " << PATIENCE.count()
                    << " s in vain; the process ran all along (its group is ended now)\n"
                    << seen(process);
      return {};
    }
    std::this_thread::sleep_for(50ms);
  }
}

std::string SmokeTest::wait_for_prefix(const std::string& prefix, Process& process) {
  return wait_for(
      "a report line starting \"" + prefix + "\"",
      [&](const std::string& line) { return line.starts_with(prefix); }, process);
}

std::optional<int> SmokeTest::wait_for_exit(Process& process, const std::string& what) {
  if (auto status = process.wait_until(Clock::now() + PATIENCE)) return status;
  process.end_group();
  ADD_FAILURE() << "awaited " << what << " for " << PATIENCE.count()
                << " s in vain; the process ran all along (its group is ended now)\n"
                << seen(process);
  return std::nullopt;
}

std::optional<pid_t> SmokeTest::probe_pid(Process& process) {
  std::string line = wait_for_prefix("pid ", process);
  if (line.empty()) return std::nullopt;
  // The line reads "pid N"; the four characters of "pid " are cut before parsing, and the empty
  // result of a failed wait returns before stoi could throw.
  return static_cast<pid_t>(std::stoi(line.substr(4)));
}

void SmokeTest::signal_probe(Process& process, int signal) {
  std::optional<pid_t> pid = probe_pid(process);
  // kill with 0, 1 or a negative pid would reach the caller's group, init or many processes, so
  // only a pid above 1 is signalled.
  if (!pid || *pid <= 1) {
    ADD_FAILURE() << "no probe to send signal " << signal << " to";
    return;
  }
  ::kill(*pid, signal);
}

fs::path SmokeTest::write_script(const std::string& source) {
  // Always the same file, so a second call overwrites the first script.
  fs::path path = dir / "probe.js";
  std::ofstream(path) << source;
  return path;
}

std::string SmokeTest::seen(const Process& process) const {
  std::string text = section("report", report) + section("output", process.output());
  // The fixture's own output is added only when `process` wrote to another file, such as a second
  // start's, so no output is shown twice.
  if (process.output() != output) text += section("launcher output", output);
  return text;
}

}  // namespace zelku::smoke
