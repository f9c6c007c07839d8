// The cost of one get_status call, as the page polls it every 5 s: dispatch, task, job and reply
// through the real pools on a library with two installed versions. Reports the CPU time of the
// whole process per call (goal: under 1 ms) and, as the baseline measured in the same run, one
// bare scan of the running processes (readdir of /proc and readlink of each executable link), the
// part of the status no launcher code can avoid.
//
// Usage: status_bench [calls]        (default 2000)
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "commands/command_reply.hpp"
#include "commands/dispatch.hpp"
#include "core/app_registry.hpp"
#include "core/install_state.hpp"
#include "core/launcher_state.hpp"
#include "engine/game_status.hpp"
#include "platform/task_pools.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelku;

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Waits for one answer.
class WaitingSink : public ReplySink {
 public:
  void resolve(std::string json) override { finish(true, std::move(json)); }
  void reject(std::string text) override { finish(false, std::move(text)); }
  void dropped() override { finish(false, "dropped"); }

  bool wait(std::string& text) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return answered_; });
    text = text_;
    return ok_;
  }

 private:
  void finish(bool ok, std::string text) {
    std::lock_guard lock(mutex_);
    ok_ = ok;
    text_ = std::move(text);
    answered_ = true;
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  bool answered_ = false;
  bool ok_ = false;
  std::string text_;
};

// The baseline: what any process check has to ask the kernel. Returns the number of processes.
std::size_t bare_process_scan() {
  std::size_t count = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  char link[300];
  char target[PATH_MAX];
  while (const dirent* entry = readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    std::snprintf(link, sizeof link, "/proc/%s/exe", entry->d_name);
    (void)readlink(link, target, sizeof target);
    ++count;
  }
  closedir(proc);
  return count;
}

// A library with a current and a previous version recorded and their folders present.
void make_library(const fs::path& root) {
  const std::string current(64, 'c'), previous(64, 'b');
  for (const std::string& name : {current, previous})
    fs::create_directories(root / "versions" / name / "game");
  InstallState state;
  state.current = Installed{current, "1.1.0", 2};
  state.previous = Installed{previous, "1.0.0", 1};
  state.highestSequence = 2;
  if (!save_install_state(root, state)) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
  test::TempDir dir;
  const fs::path root = dir / "data" / "library";
  make_library(root);

  ReleaseConfig config;
  config.id = "myrrowzelku";
  config.channel = "stable";
  config.releaseBaseUrl = "https://releases.example/";
  config.publicKey = std::string(64, '0');
  AppRegistry registry;
  registry.manage(std::make_shared<LauncherState>(
      dir / "data", std::move(build_launcher_context(root, config, "linux-x86_64")).value()));
  BlockingPool blocking;
  CommandRuntime runtime;
  const CommandServices services{.registry = registry, .runtime = runtime, .blocking = blocking};

  auto one_call = [&](std::string& reply) {
    auto sink = std::make_shared<WaitingSink>();
    CommandCall call{
        .name = "get_status", .args_json = "{}", .app = nullptr, .reply = CommandReply(sink)};
    dispatch_command(services, call);
    return sink->wait(reply);
  };
  // The same road with no work: task, job and reply only.
  auto empty_call = [&] {
    auto sink = std::make_shared<WaitingSink>();
    runtime.spawn("empty", [&blocking, sink] {
      blocking.run(
          "empty", [] { return JobOutcome(std::string("null")); },
          [sink](JobOutcome outcome) { sink->resolve(std::move(*outcome)); });
    });
    std::string text;
    sink->wait(text);
  };
  std::string reply;
  if (!one_call(reply)) {
    std::fprintf(stderr, "get_status failed: %s\n", reply.c_str());
    return 1;
  }

  // Interleaved rounds, so a change in the machine's load touches all three alike.
  Result<LauncherContext> context = snapshot_context(*registry.state<LauncherState>());
  constexpr int kRounds = 20;
  const int per_round = std::max(1, calls / kRounds);
  double call_cpu = 0, job_cpu = 0, scan_cpu = 0, road_cpu = 0;
  std::size_t processes = 0;
  for (int round = 0; round < kRounds; ++round) {
    double start = process_cpu_seconds();
    for (int i = 0; i < per_round; ++i) one_call(reply);
    call_cpu += process_cpu_seconds() - start;
    start = process_cpu_seconds();
    for (int i = 0; i < per_round; ++i) (void)engine::build_status(*context);
    job_cpu += process_cpu_seconds() - start;
    start = process_cpu_seconds();
    for (int i = 0; i < per_round; ++i) processes = bare_process_scan();
    scan_cpu += process_cpu_seconds() - start;
    start = process_cpu_seconds();
    for (int i = 0; i < per_round; ++i) empty_call();
    road_cpu += process_cpu_seconds() - start;
  }
  const double total = static_cast<double>(kRounds) * per_round;
  const double per_call = call_cpu / total, per_job = job_cpu / total, per_scan = scan_cpu / total,
               per_road = road_cpu / total;

  std::printf("get_status: %d calls, %zu processes running, reply %s\n", static_cast<int>(total),
              processes, reply.c_str());
  std::printf("  %-36s %8.3f ms\n", "CPU per get_status call", per_call * 1e3);
  std::printf("  %-36s %8.3f ms\n", "CPU per status build (the job alone)", per_job * 1e3);
  std::printf("  %-36s %8.3f ms\n", "CPU per empty task, job and reply", per_road * 1e3);
  std::printf("  %-36s %8.3f ms\n", "CPU per bare process scan (baseline)", per_scan * 1e3);
  std::printf("  %-36s %8.2fx\n", "call / baseline", per_call / per_scan);
  std::printf("  %-36s %8s      goal < 1 ms: %s\n", "CPU per call", "",
              per_call < 1e-3 ? "met" : "NOT MET");
  return 0;
}
