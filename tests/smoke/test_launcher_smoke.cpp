// Smoke tests of the real program under Xvfb with a D-Bus session: each start gets its own data
// and runtime folders. The probe build (tests/smoke/launcher_probe.cpp) is the same program with
// observation points; the shipped binary is used wherever nothing needs to be observed inside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An upper bound for a start under load; reaching it fails the test, it is never a pass condition.
constexpr auto PATIENCE = 180s;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_text(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Process {
 public:
  Process(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> env,
          const fs::path& output) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      auto eq = entry.find('=');
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (auto& [key, value] : env) {
      if (value)
        merged[key] = *value;
      else
        merged.erase(key);
    }
    std::vector<std::string> env_text;
    for (auto& [key, value] : merged) env_text.push_back(key + "=" + value);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  ~Process() {
    if (pid_ > 0 && !status_) {
      ::kill(-pid_, SIGKILL);
      wait();
    }
  }
  int wait() {
    if (!status_) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return *status_;
  }
  bool running() const { return pid_ > 0 && !status_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class LauncherSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
  }

  std::map<std::string, std::optional<std::string>> base_env() {
    return {{"XDG_DATA_HOME", data.string()},
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"HOME", (dir / "home").string()},
            {"ZELKU_PROBE_REPORT", report.string()},
            {"LANGUAGE", "en"},
            {"WAYLAND_DISPLAY", std::nullopt}};
  }

  // Starts `binary` under Xvfb with its own D-Bus session.
  std::unique_ptr<Process> start_in_display(
      const std::string& binary, std::map<std::string, std::optional<std::string>> extra = {}) {
    auto env = base_env();
    for (auto& [k, v] : extra) env[k] = v;
    return std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1400x900x24",
                                 "/usr/bin/dbus-run-session", "--", binary},
        env, output);
  }

  // Waits until the report has a line for which `match` holds, and returns it.
  std::string wait_for(const std::function<bool(const std::string&)>& match,
                       Process* process = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& line : lines_of(report))
        if (match(line)) return line;
      if (process != nullptr && !process->running()) break;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "no such report line; report:\n"
                  << read_text(report) << "\noutput:\n"
                  << read_text(output);
    return {};
  }
  std::string wait_for_prefix(const std::string& prefix, Process* process = nullptr) {
    return wait_for([&](const std::string& line) { return line.starts_with(prefix); }, process);
  }

  int probe_pid() { return std::stoi(wait_for_prefix("pid ").substr(4)); }

  fs::path write_script(const std::string& source) {
    fs::path path = dir / "probe.js";
    std::ofstream(path) << source;
    return path;
  }

  zelku::test::TempDir dir;
  fs::path data = dir / "data";
  fs::path runtime = dir / "runtime";
  fs::path report = dir / "report.txt";
  fs::path output = dir / "output.txt";
};

// Shared by the probe scripts: report(), and waiting for the page to show the native status.
const std::string PROBE_PRELUDE = R"JS(
const report = (line) => window.webkit.messageHandlers.zelkuProbe.postMessage(String(line));
const shell = window.__ZELKU_SHELL__;
const call = (cmd, args = {}) => shell.ipc(JSON.stringify({ cmd, args }));
const rendered = (text) => new Promise((resolve) => {
  const check = () => document.body && document.body.innerText.toLowerCase().includes(text)
    ? resolve() : setTimeout(check, 50);
  check();
});
let received = 0;
let pageEmit = null;
Object.defineProperty(shell, "emit", {
  get() { return (name, payload) => { if (name === "install-progress") { received++; window.onProgress?.(payload); } pageEmit?.(name, payload); }; },
  set(handler) { pageEmit = handler; },
});
)JS";

TEST_F(LauncherSmoke, PaintsDarkFirstThenRendersTheNativeStatusAndKeepsThePageLocked) {
  fs::path script = write_script(PROBE_PRELUDE + R"JS(
document.addEventListener("DOMContentLoaded", async () => {
  await rendered("ready to install");
  report("rendered");
  report("status " + await call("get_status"));
  try { await call("window.hide"); report("hide allowed"); } catch (e) { report("hide refused " + (typeof e) + " " + e); }
  try { await call("opener.open_url", { url: "https://example.com/" }); report("opener allowed"); } catch (e) { report("opener refused " + e); }
  report("popup " + window.open("https://example.invalid/popup"));
  location.href = "https://example.invalid/away";
  setTimeout(() => report("still here " + location.href), 0);
});
)JS");
  auto launcher = start_in_display(
      PROBE_BINARY, {{"ZELKU_PROBE_SCRIPT", script.string()}, {"ZELKU_PROBE_HOLD", "1"}});
  int pid = probe_pid();
  std::string display = wait_for_prefix("display ").substr(8);
  std::string xauthority = display.substr(display.find(' ') + 1);
  display = display.substr(0, display.find(' '));
  wait_for_prefix("page-held", launcher.get());
  wait_for_prefix("window-shown", launcher.get());

  // The page is held back, so whatever the window shows now is painted before the page.
  std::string colour;
  auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (colour != "#0c1016" && std::chrono::steady_clock::now() < deadline) {
    fs::path grab = dir / "grab.txt";
    Process probe({SCREEN_GRAB_BINARY, "pixel"}, {{"DISPLAY", display}, {"XAUTHORITY", xauthority}},
                  grab);
    int status = probe.wait();
    colour = status == 0 ? lines_of(grab).back() : "";
    ASSERT_NE(colour, "#ffffff") << "the window was white before the page painted";
    fs::remove(grab);
  }
  ASSERT_EQ(colour, "#0c1016");
  ::kill(pid, SIGUSR1);

  wait_for_prefix("page still here", launcher.get());
  std::string status = wait_for_prefix("page status ");
  EXPECT_NE(status.find(R"("configured":true)"), std::string::npos) << status;
  EXPECT_NE(status.find(R"("platform":"linux-x86_64")"), std::string::npos) << status;
  EXPECT_EQ(wait_for_prefix("page hide refused "),
            "page hide refused string window.hide not allowed: the launcher's access table does "
            "not grant it to this page");
  EXPECT_TRUE(wait_for_prefix("page opener refused ")
                  .starts_with("page opener refused opener.open_url not allowed"));
  EXPECT_EQ(wait_for_prefix("page popup "), "page popup null");
  wait_for_prefix("blocked https://example.invalid/away");
  EXPECT_EQ(wait_for_prefix("page still here "), "page still here zelku://localhost/index.html");
  ::kill(pid, SIGTERM);
  launcher->wait();
}

TEST_F(LauncherSmoke, SecondStartExitsAndBringsTheFirstWindowToTheFront) {
  auto first = start_in_display(PROBE_BINARY);
  int pid = probe_pid();
  wait_for_prefix("window-shown", first.get());

  auto env = base_env();
  env["DISPLAY"] = std::nullopt;  // the second start needs no display: it ends before any window
  Process second({LAUNCHER_BINARY, "--some-argument", "zelku://anything"}, env, dir / "second.txt");
  EXPECT_EQ(second.wait(), 0) << read_text(dir / "second.txt");
  wait_for_prefix("front", first.get());
  EXPECT_TRUE(first->running());
  ::kill(pid, SIGTERM);
  first->wait();
}

TEST_F(LauncherSmoke, DamagedLibraryLocationEndsTheStartInTheSetupHook) {
  fs::create_directories(data / "games.myrrowzelku.launcher");
  std::ofstream(data / "games.myrrowzelku.launcher" / "library-location.json") << "{\"path\": 5";
  for (int start = 0; start < 2; ++start) {
    auto launcher = start_in_display(LAUNCHER_BINARY);
    EXPECT_NE(launcher->wait(), 0);
    std::string text = read_text(output);
    EXPECT_NE(text.find("Failed to setup app: error encountered during setup hook: "),
              std::string::npos)
        << text;
    fs::remove(output);
  }
}

TEST_F(LauncherSmoke, WithoutADisplayTheLauncherCannotInitialize) {
  auto env = base_env();
  env["DISPLAY"] = std::nullopt;
  Process launcher({LAUNCHER_BINARY}, env, output);
  EXPECT_NE(launcher.wait(), 0);
  EXPECT_TRUE(read_text(output).starts_with("The launcher could not initialize: "))
      << read_text(output);
}

TEST_F(LauncherSmoke, ClosingTheWindowDuringAnInstallEndsItAndTheNextStartResumes) {
  zelku::test::ReleaseBuilder builder(dir / "server");
  builder.settings().chunk_size = 64 * 1024;
  builder.add_executable().add_file("data/world.bin", zelku::test::random_bytes(8 * 64 * 1024, 7));
  zelku::test::BuiltRelease release = builder.publish();
  zelku::test::HttpsServer server(dir / "server");
  // The last chunk stalls, so the first start is still installing when its window closes.
  const std::string stalled =
      "/chunks/" + release.manifest.files.back().chunks.back().downloadSha256;
  zelku::test::Reply stalling;
  stalling.body = release.served.at(stalled.substr(8));
  stalling.stall_after = 1;
  server.always(stalled, stalling);

  fs::path config = dir / "config.json";
  std::ofstream(config)
      << R"({"id":"myrrowzelku","name":"Myrrow Zelku","launcherVersion":"0.1.9","channel":"stable","releaseBaseUrl":")"
      << server.base_url() << R"(","publicKey":")" << builder.public_key_hex()
      << R"(","platforms":{"linux-x86_64":{"executable":"Myrrow Zelku.x86_64","args":[]}}})";
  std::map<std::string, std::optional<std::string>> env = {
      {"ZELKU_PROBE_CONFIG", config.string()}, {"ZELKU_PROBE_CA", server.ca_file().string()}};

  env["ZELKU_PROBE_SCRIPT"] = write_script(PROBE_PRELUDE + R"JS(
window.onProgress = (progress) => { if (progress.downloaded > 0) call("window.close"); };
document.addEventListener("DOMContentLoaded", async () => {
  await rendered("ready to install");
  await call("event.listen", { event: "install-progress" });
  call("install_game").then((r) => report("install finished " + r), (e) => report("install failed " + e));
});
)JS")
                                  .string();
  auto first = start_in_display(PROBE_BINARY, env);
  EXPECT_EQ(first->wait(), 0) << read_text(output);
  for (const std::string& line : lines_of(report))
    EXPECT_FALSE(line.starts_with("page install")) << "the install ended before the window closed";
  std::size_t chunks = release.served.size();
  std::size_t first_requests = 0;
  for (const auto& [sha, bytes] : release.served)
    first_requests += server.count("/chunks/" + sha) > 0;
  EXPECT_GT(first_requests, 0u);

  server.clear_scripts();
  server.release_stalls();
  server.clear_log();
  fs::remove(report);
  env["ZELKU_PROBE_SCRIPT"] = write_script(PROBE_PRELUDE + R"JS(
document.addEventListener("DOMContentLoaded", async () => {
  await rendered("launcher 0.1.9");
  await call("event.listen", { event: "install-progress" });
  try { report("install finished " + await call("install_game")); } catch (e) { report("install failed " + e); }
  setTimeout(() => { report("received " + received); call("window.close"); }, 0);
});
)JS")
                                  .string();
  auto second = start_in_display(PROBE_BINARY, env);
  std::string finished = wait_for_prefix("page install", second.get());
  EXPECT_NE(finished.find(R"("installed":"1.0.0")"), std::string::npos) << finished;
  std::string received = wait_for_prefix("page received ", second.get());
  EXPECT_EQ(second->wait(), 0);

  std::size_t delivered = 0;
  for (const std::string& line : lines_of(report))
    delivered += line == "delivered install-progress";
  EXPECT_GT(delivered, 0u);
  EXPECT_EQ(received, "page received " + std::to_string(delivered));

  std::size_t fetched_again = 0;
  for (const auto& [sha, bytes] : release.served)
    fetched_again += server.count("/chunks/" + sha) > 0;
  EXPECT_LT(fetched_again, chunks) << "the second start downloaded every chunk again";
}

}  // namespace
