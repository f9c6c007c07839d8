// What the smoke tests share: child processes in a process group of their own, waits with a
// deadline, the probe's report and a fixture with fresh data and runtime folders.
//
// Writing a smoke test: add tests/smoke/test_<thing>_smoke.cpp; every such file is built into the
// one smoke binary (test_smoke) and its tests run one at a time, each starting its own Xvfb.
//
//   #include "smoke/smoke_support.hpp"
//   namespace zelku::smoke {
//   namespace {
//   class ThingSmoke : public SmokeTest {};
//   TEST_F(ThingSmoke, DoesIt) {
//     auto launcher = start_in_display(PROBE_BINARY, {{"ZELKU_PROBE_SCRIPT",
//         write_script(PROBE_PRELUDE + "... report('done ' + ...) ...").string()}});
//     std::string done = wait_for_prefix("page done ", *launcher);  // "" after a failed wait
//     ASSERT_FALSE(done.empty());
//     ...
//     signal_probe(*launcher, SIGTERM);
//     wait_for_exit(*launcher, "the probe to end on SIGTERM");
//   }
//   }  // namespace
//   }  // namespace zelku::smoke
//
// Wait only through wait_for / wait_for_exit (or a deadline of your own), and wait for a state that
// stays: a label the page keeps, a command's answer polled until it has settled; never for a text
// that may come and go between two looks. A failed wait says what it awaited and what it saw (the
// report and the program's output) and ends the process group it watched, so the waits after it
// fail at once and nothing is left running; the Process destructor ends the group in any case.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace zelku::smoke {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Variables to set (a value) or to remove (nullopt) over the test's own environment.
using Env = std::map<std::string, std::optional<std::string>>;

// An upper bound for one wait under load; reaching it fails the test, it is never a pass condition.
constexpr auto PATIENCE = 180s;

using test::read_file;
std::vector<std::string> lines_of(const fs::path& path);

// A child process leading a process group of its own, standard output and error appended to a
// file. Everything it starts stays in that group unless it leaves it, so ending the group ends
// xvfb-run, Xvfb, dbus-run-session, the launcher and its web processes together.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const Env& env, fs::path output);
  ~Process();  // ends the group
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const fs::path& output() const { return output_; }

  // True until the process has ended; an ended process is reaped here, its status kept.
  bool running();
  // Exit status, or 128 + signal number, once ended.
  std::optional<int> status() const { return status_; }
  // The status once the process has ended, or nothing if it still runs at `deadline`.
  std::optional<int> wait_until(Clock::time_point deadline);
  // Asks every process of the group to end (SIGTERM), kills what is left after a grace period
  // (SIGKILL) and reaps the leader. Does nothing to a group that is already empty.
  void end_group();

 private:
  bool group_alive() const;

  pid_t pid_ = -1;
  fs::path output_;
  std::optional<int> status_;
};

// How the process stands, for failure messages: "running" or "ended with status N".
std::string describe(const Process& process);

// Shared by the probe scripts: report(line), call(cmd, args), the page's event emitter wrapped to
// count "install-progress" deliveries (and pass them to window.onProgress), and
// shown(...labels), which resolves once the page's status line shows one of the labels (lower
// case) and reports every text the line shows on the way ("shown <text>").
extern const std::string PROBE_PRELUDE;

class SmokeTest : public ::testing::Test {
 protected:
  SmokeTest();

  // The environment of every start: its own data, runtime and home folders, the report file,
  // English, X11 only.
  Env base_env() const;

  // Starts `binary` under Xvfb with its own D-Bus session, output to `output`.
  std::unique_ptr<Process> start_in_display(const std::string& binary, const Env& extra = {});

  // The first report line for which `match` holds, once there is one. Fails (and ends the
  // process's group) after PATIENCE or as soon as `process` has ended without such a line; the
  // message names `what` and shows the report and the output. Empty after a failure.
  std::string wait_for(const std::string& what,
                       const std::function<bool(const std::string&)>& match, Process& process);
  std::string wait_for_prefix(const std::string& prefix, Process& process);

  // The process's status once it has ended; fails naming `what` (and ends the group) after
  // PATIENCE.
  std::optional<int> wait_for_exit(Process& process, const std::string& what);

  // The probe's own process id (its "pid" report line), inside the xvfb-run group.
  std::optional<pid_t> probe_pid(Process& process);
  // Sends `signal` to the probe started in `process`; fails when the probe never reported its id.
  void signal_probe(Process& process, int signal);

  fs::path write_script(const std::string& source);

  // The report and the output of `process` (and the fixture's output file if that differs), for
  // failure messages.
  std::string seen(const Process& process) const;

  zelku::test::TempDir dir;
  fs::path data = dir / "data";
  fs::path runtime = dir / "runtime";
  fs::path report = dir / "report.txt";
  fs::path output = dir / "output.txt";
};

}  // namespace zelku::smoke
