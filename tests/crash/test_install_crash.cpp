// Installs killed with SIGKILL at many points (times drawn from a fixed seed): after every kill the
// library's state loads, the recorded version verifies, chunks saved before an attempt are not
// downloaded again, and a final install completes.
//
// The test binary re-runs itself as the child, selecting InstallCrashChild.Run and describing the
// install in CRASH_CHILD_* environment variables; without them that case is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/install_state.hpp"
#include "core/launcher_state.hpp"
#include "engine/install_pipeline.hpp"
#include "engine/installed_version.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"

// Used so the re-run child inherits this process's environment.
extern char** environ;

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;
using test::random_bytes;
using Clock = std::chrono::steady_clock;

// A fixed seed makes the same sequence of kill delays on every run, so a failing kill point can be
// repeated.
constexpr unsigned KILL_SEED = 20'240'611;
constexpr int KILL_POINTS = 16;

// Returns null when the variable is unset. The child case checks only the library variable, which
// the parent always sets together with the others.
const char* child_setting(const char* name) { return std::getenv(name); }

// Reports the largest possible free space, so a space check never ends an install early.
Result<std::uint64_t> plenty_of_space(const fs::path&) { return UINT64_MAX; }

ReleaseConfig config_for(const std::string& base_url, const std::string& public_key,
                         const std::string& executable) {
  test::ReleaseSettings settings;
  settings.executable = executable;
  return test::sample_release_config(base_url, public_key, settings);
}

LauncherContext context_for(const fs::path& library, const ReleaseConfig& config,
                            const std::string& ca_file) {
  HttpClientOptions options;
  options.ca_file = ca_file;
  // Every context uses the same platform key, so the child, the calibration run and the checks
  // agree on which files belong to the release.
  return std::move(build_launcher_context(library, config, "linux-x86_64", options)).value();
}

// The child: one install, to be killed at any moment.
TEST(InstallCrashChild, Run) {
  const char* library = child_setting("CRASH_CHILD_LIBRARY");
  // Without the library variable this is an ordinary test run, and the child case does nothing.
  if (library == nullptr) GTEST_SKIP() << "runs only as the child of InstallCrash";
  const LauncherContext context = context_for(
      library,
      config_for(child_setting("CRASH_CHILD_BASE_URL"), child_setting("CRASH_CHILD_PUBLIC_KEY"),
                 child_setting("CRASH_CHILD_EXECUTABLE")),
      child_setting("CRASH_CHILD_CA_FILE"));
  // The child's install either finishes, ends in a failed assertion, or is killed first.
  Result<GameStatus> status = install_release(context, {}, plenty_of_space);
  ASSERT_TRUE(status.ok()) << status.error().render();
}

class InstallCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "server");
    // With 65,536-byte chunks, each 300,000-byte file spans five chunks (four full ones plus
    // 37,856 bytes), and the 100,000-byte executable spans two. That gives many chunk boundaries
    // where a kill can land.
    builder_.settings().chunk_size = 65'536;
    builder_.settings().encoding = ChunkEncoding::zstd;
    builder_.add_executable(random_bytes(100'000, 1));
    // Files 0, 3, 6 and 9 are one repeated byte each, so zstd shrinks them. The other files are
    // random bytes with distinct seeds, so no two share a chunk.
    for (unsigned i = 0; i < 12; ++i)
      builder_.add_file("data/part" + std::to_string(i) + ".bin",
                        i % 3 == 0 ? std::string(300'000, static_cast<char>('a' + i))
                                   : random_bytes(300'000, 10 + i));
    builder_.add_directory("saves").add_link("data/latest", "part0.bin");
    release_ = builder_.publish();
    config_ = builder_.release_config(server_.base_url());
  }

  pid_t start_child() {
    // The child is this very test binary, found through /proc/self/exe.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The child's settings come first, followed by the inherited environment copied below.
    std::vector<std::string> env_text = {
        "CRASH_CHILD_LIBRARY=" + library().string(),
        "CRASH_CHILD_BASE_URL=" + server_.base_url(),
        "CRASH_CHILD_PUBLIC_KEY=" + builder_.public_key_hex(),
        "CRASH_CHILD_EXECUTABLE=" + builder_.settings().executable,
        "CRASH_CHILD_CA_FILE=" + server_.ca_file().string(),
    };
    for (char** entry = environ; *entry != nullptr; ++entry) env_text.emplace_back(*entry);
    std::vector<char*> env;
    // The pointers stay valid because env_text is not changed after this loop.
    for (std::string& text : env_text) env.push_back(text.data());
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=InstallCrashChild.Run";
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null to keep its test report out of the parent's.
    // Standard error still shows a failure.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    return child;
  }

  // Runs one child to its end; its wait status. One that has not ended in time is killed.
  int run_child_to_end() {
    const pid_t child = start_child();
    if (child <= 0) return -1;
    int status = 0;
    // Polls with WNOHANG until the child has been reaped. A child still running when eventually
    // gives up is killed and reaped, so no process outlives the fixture.
    if (!test::eventually([&] { return waitpid(child, &status, WNOHANG) == child; },
                          "the install in the child process to end")) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    return status;
  }

  fs::path library() const { return dir_ / "library"; }

  // Only names of 64 characters, the length of a hex SHA-256, count as saved chunks. The ignored
  // error gives an empty set before the downloads folder exists.
  std::set<std::string> cached_chunks() const {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(library() / "downloads", ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 64) names.insert(name);
    }
    return names;
  }

  // Maps a chunk's content hash to the download hash that forms its URL under /chunks/. An unknown
  // hash gives an empty string.
  std::string download_of(const std::string& sha256) const {
    for (const GameFile& file : release_.manifest.files)
      for (const Chunk& chunk : file.chunks)
        if (chunk.sha256 == sha256) return chunk.downloadSha256;
    return {};
  }

  // The state must load after every kill. Verification runs only when a current version is
  // recorded, since a kill before the first install completes leaves none.
  void expect_library_consistent(int point) {
    const LauncherContext context = context_for(library(), config_, server_.ca_file().string());
    Result<InstallState> state = load_install_state(library());
    ASSERT_TRUE(state.ok()) << "kill point " << point << ": " << state.error().render();
    if (state->current) {
      Status verified = verify_installed_version(context, state->current->directory);
      EXPECT_TRUE(verified.ok()) << "kill point " << point << ": " << verified.error().render();
    }
  }

  test::TempDir dir_;
  // The server serves the folder that the builder publishes into.
  test::HttpsServer server_{dir_ / "server"};
  test::ReleaseBuilder builder_{dir_ / "server"};
  test::BuiltRelease release_;
  ReleaseConfig config_;
};

TEST_F(InstallCrash, KilledAtManyPointsTheLibraryStaysConsistentAndResumes) {
  // A complete install in a scratch library gives the time span the kill points are spread over.
  const fs::path scratch = dir_ / "scratch";
  // The scratch library is separate, so calibration leaves nothing in the library under test.
  const auto calibration_start = Clock::now();
  {
    const LauncherContext context = context_for(scratch, config_, server_.ca_file().string());
    ASSERT_TRUE(install_release(context, {}, plenty_of_space).ok());
  }
  // The span is 1.5 times the calibration plus 20 ms. A 400 ms install, for example, gives delays
  // from 0 to 620 ms, so some kills may land after a child install has already ended.
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      (Clock::now() - calibration_start) * 3 / 2 + std::chrono::milliseconds(20));

  std::mt19937 random(KILL_SEED);
  std::uniform_int_distribution<long> delay(0, span.count());
  for (int point = 0; point < KILL_POINTS; ++point) {
    // Chunks saved by earlier attempts; with the log cleared, any request for one of them during
    // this attempt is a repeated download.
    const std::set<std::string> cached_before = cached_chunks();
    server_.clear_log();
    const pid_t child = start_child();
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(child, SIGKILL);
    int status = 0;
    // The kill may hit a child that already exited; waitpid still reaps it.
    waitpid(child, &status, 0);

    expect_library_consistent(point);
    for (const std::string& sha256 : cached_before)
      EXPECT_EQ(server_.count("/chunks/" + download_of(sha256)), 0u)
          << "kill point " << point << " downloaded a saved chunk again";
  }

  // What a kill during a write leaves, and look-alikes that are not ours to remove.
  const fs::path leftover = library() / ".tmpAb3xYz";
  const std::vector<fs::path> kept = {library() / ".tmpAb3xY", library() / ".tmpAb3xYz0",
                                      library() / ".tmpAb-xYz", library() / "tmpAb3xYz0"};
  test::write_file(leftover, "partial");
  for (const fs::path& path : kept) test::write_file(path, "kept");
  test::write_file(dir_ / "outside", "not the launcher's");
  // A link and a folder with temporary names also stay, whatever they lead to.
  fs::create_symlink(dir_ / "outside", library() / ".tmpLink00");
  fs::create_directory(library() / ".tmpDir000");

  server_.clear_log();
  const std::set<std::string> cached_before = cached_chunks();
  // The final install runs to its end without a kill, and must exit with status 0.
  const int final_status = run_child_to_end();
  ASSERT_TRUE(WIFEXITED(final_status) && WEXITSTATUS(final_status) == 0);
  for (const std::string& sha256 : cached_before)
    EXPECT_EQ(server_.count("/chunks/" + download_of(sha256)), 0u);
  Result<InstallState> state = load_install_state(library());
  ASSERT_TRUE(state.ok() && state->current);
  const LauncherContext context = context_for(library(), config_, server_.ca_file().string());
  EXPECT_TRUE(verify_installed_version(context, state->current->directory).ok());
  // A completed install leaves staging empty.
  EXPECT_TRUE(fs::is_empty(library() / "staging"));

  EXPECT_FALSE(fs::exists(leftover));
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_symlink(library() / ".tmpLink00"));
  EXPECT_EQ(test::read_file(dir_ / "outside"), "not the launcher's");
  EXPECT_TRUE(fs::is_directory(library() / ".tmpDir000"));
  // Nor is anything left from the writes the kills interrupted.
  auto is_temp_name = [](const std::string& name) {
    // The same shape as the leftover: ten characters, ".tmp" and six letters or digits.
    return name.size() == 10 && name.starts_with(".tmp") &&
           std::all_of(name.begin() + 4, name.end(), [](char c) { return std::isalnum(c) != 0; });
  };
  for (const auto& entry : fs::directory_iterator(library())) {
    // is_regular_file follows links, so the is_symlink check keeps ".tmpLink00" out of the
    // temporary files that must be gone.
    EXPECT_FALSE(entry.is_regular_file() && !entry.is_symlink() &&
                 is_temp_name(entry.path().filename().string()))
        << "left behind: " << entry.path();
  }
}

}  // namespace
}  // namespace zelku::engine
