// Builds a game-like release of about 1 GiB (incompressible and compressible files, large and many
// small, some chunks shared), serves it from the local HTTPS test server and measures in one run:
//   install time     against casync extracting the same tree from an HTTP chunk store served by a
//                    keep-alive web server on this machine, and against writing the same bytes
//                    once with fsync (dd);
//   verification     of the installed version against `openssl dgst -sha256` over the same files;
//   launch check     launch_game up to the start of the game (lock, checks, verification of every
//                    file) against the same openssl run;
//   peak memory      (resident set high-water mark) of the installing process.
// Each install starts with a cold page cache on the client side and a warm one for the server's
// files, the same for the launcher and for casync.
//
// Usage:
//   install_bench <work folder> [--keep] [--no-baselines]
//       --keep          keep the generated release (and casync store) in the work folder and
//                       reuse them on the next run
//       --no-baselines  measure the launcher only (no casync, dd or openssl)
//   install_bench --serve <work folder>
//       serves a release kept by --keep and prints the arguments of --install; ends on end of input
//       (for profiling one install: perf record -g install_bench --install …)
//   install_bench --install <library> <base url> <public key> <ca file>
//       one install; prints its duration in seconds and its peak resident memory in KiB
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.hpp"
#include "commands/launch_command.hpp"
#include "core/install_state.hpp"
#include "core/launcher_state.hpp"
#include "engine/install_pipeline.hpp"
#include "engine/installed_version.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zelku;
using bench::Clock;
using bench::drop_page_cache;
using bench::g_cache_dropped;
using bench::seconds_since;

constexpr std::size_t MiB = 1024 * 1024;

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

std::string random_bytes(std::size_t size, std::mt19937_64& random) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  return bytes;
}

// Text-like content that zstd shrinks several times.
std::string compressible_bytes(std::size_t size, std::mt19937_64& random) {
  static const char* words[] = {"mesh ",   "texture ", "shader ", "vertex ", "normal ",
                                "albedo ", "level ",   "sound ",  "script ", "entity ",
                                "0.5 ",    "1.0 ",     "\n"};
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) bytes += words[random() % 13];
  bytes.resize(size);
  return bytes;
}

// The game tree: returns the total byte count.
std::uint64_t make_content(const fs::path& root) {
  std::mt19937_64 random(42);
  std::uint64_t total = 0;
  auto add = [&](const std::string& path, const std::string& bytes) {
    write_file(root / path, bytes);
    total += bytes.size();
  };
  // A script line first, so the launch check can really start the "game" (it exits at once).
  add("Myrrow Zelku.x86_64", "#!/bin/true\n" + random_bytes(24 * MiB, random));
  fs::permissions(root / "Myrrow Zelku.x86_64", static_cast<fs::perms>(0755));
  for (int i = 0; i < 4; ++i)
    add("data/archive" + std::to_string(i) + ".pak", random_bytes(160 * MiB, random));
  const std::string shared_start = random_bytes(48 * MiB, random);
  add("data/patch_a.pak", shared_start + random_bytes(16 * MiB, random));
  add("data/patch_b.pak", shared_start + random_bytes(16 * MiB, random));  // shares 48 chunks
  for (int i = 0; i < 2; ++i)
    add("levels/level" + std::to_string(i) + ".txt", compressible_bytes(96 * MiB, random));
  for (int i = 0; i < 2000; ++i) {
    const std::size_t size = 1024 + random() % (96 * 1024);
    add("assets/small/" + std::to_string(i / 100) + "/asset" + std::to_string(i) + ".bin",
        i % 2 ? random_bytes(size, random) : compressible_bytes(size, random));
  }
  return total;
}

// What the benchmark needs to know of a generated release; kept beside it for --keep.
struct PreparedRelease {
  std::string public_key;
  std::uint64_t total = 0;
  std::uint64_t served_bytes = 0;
  std::uint64_t chunk_count = 0;
};

fs::path description_path(const fs::path& work) { return work / "release.txt"; }

std::optional<PreparedRelease> load_prepared(const fs::path& work) {
  std::ifstream in(description_path(work));
  PreparedRelease release;
  if (!(in >> release.public_key >> release.total >> release.served_bytes >> release.chunk_count))
    return std::nullopt;
  return release;
}

PreparedRelease prepare_release(const fs::path& work) {
  if (std::optional<PreparedRelease> kept = load_prepared(work)) {
    std::cout << "Reusing the release kept in " << work << "\n";
    return *kept;
  }
  std::error_code error;
  if (fs::exists(work) && !fs::is_empty(work, error)) {
    std::cerr << work << " is not empty and holds no kept release\n";
    std::exit(2);
  }
  fs::create_directories(work / "server");
  std::cout << "Generating content…" << std::flush;
  PreparedRelease release;
  release.total = make_content(work / "content");
  std::cout << " " << release.total / MiB << " MiB\n";

  std::cout << "Building the signed release (1 MiB chunks, zstd where smaller)…" << std::endl;
  test::ReleaseBuilder builder(work / "server");
  builder.settings().chunk_size = MiB;
  builder.settings().encoding = engine::ChunkEncoding::zstd;
  builder.settings().zstd_level = 3;
  builder.add_folder(work / "content");
  {
    const test::BuiltRelease built = builder.publish();
    for (const auto& entry : built.served) release.served_bytes += entry.second.size();
    release.chunk_count = built.served.size();
  }
  release.public_key = builder.public_key_hex();
  std::ofstream(description_path(work))
      << release.public_key << " " << release.total << " " << release.served_bytes << " "
      << release.chunk_count << "\n";
  return release;
}

ReleaseConfig config_for(const std::string& base_url, const std::string& key) {
  ReleaseConfig config;
  config.id = "myrrowzelku";
  config.channel = "stable";
  config.releaseBaseUrl = base_url;
  config.publicKey = key;
  config.platforms["linux-x86_64"] = Launch{"Myrrow Zelku.x86_64", {}};
  return config;
}

LauncherContext context_for(const fs::path& library, const std::string& base_url,
                            const std::string& key, const std::string& ca_file) {
  HttpClientOptions options;
  options.ca_file = ca_file;
  return std::move(
             build_launcher_context(library, config_for(base_url, key), "linux-x86_64", options))
      .value();
}

// Child mode: one install; prints its duration and peak resident memory.
int run_install(char** argv) {
  const LauncherContext context = context_for(argv[2], argv[3], argv[4], argv[5]);
  const auto start = Clock::now();
  Result<engine::GameStatus> status = engine::install_release(context, {});
  if (!status) {
    std::cerr << "install failed: " << status.error().render() << "\n";
    return 1;
  }
  // VmHWM belongs to this process's own address space; the rusage of a spawned child would also
  // count the parent's memory it shared before exec.
  std::ifstream proc_status("/proc/self/status");
  long peak_kib = 0;
  for (std::string line; std::getline(proc_status, line);)
    if (line.starts_with("VmHWM:")) peak_kib = std::stol(line.substr(6));
  std::printf("%.6f %ld\n", seconds_since(start), peak_kib);
  return 0;
}

struct ChildRun {
  int status = -1;
  double seconds = 0;
  std::string output;
};

// Runs argv to its end with its standard output captured; its wall time.
ChildRun run_child(const std::vector<std::string>& args, bool quiet = false) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  ChildRun run;
  if (spawned != 0) {
    close(pipe_fds[0]);
    return run;
  }
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, got);
  close(pipe_fds[0]);
  waitpid(child, &run.status, 0);
  run.seconds = seconds_since(start);
  return run;
}

bool succeeded(const ChildRun& run) {
  return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

bool program_exists(const std::string& name) {
  return succeeded(run_child({"sh", "-c", "command -v " + name}, true));
}

// A background server process, ended (and waited for) when this goes away.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~BackgroundProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

bool wait_until_listening(std::uint16_t port) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const ChildRun probe = run_child({"python3", "-c",
                                      "import socket; socket.create_connection(('127.0.0.1'," +
                                          std::to_string(port) + ")).close()"},
                                     true);
    if (succeeded(probe)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// nginx when installed (scripts/bench installs it), else Python's threading server speaking
// HTTP/1.1 so that connections are kept alive (casync fetches one chunk per request), without
// Nagle's delay, which would hold back the end of every reply on a kept-alive connection.
std::unique_ptr<BackgroundProcess> serve_folder_over_http(const fs::path& folder,
                                                          const fs::path& scratch,
                                                          std::uint16_t port, std::string& name) {
  fs::create_directories(scratch);
  if (program_exists("nginx")) {
    name = "nginx";
    const fs::path config = scratch / "nginx.conf";
    // Workers of a master started by root would otherwise drop to an account that cannot read a
    // private scratch folder.
    std::ofstream(config) << (geteuid() == 0 ? "user root;\n" : "")
                          << "daemon off;\nmaster_process on;\nworker_processes 4;\n"
                          << "pid " << (scratch / "nginx.pid").string() << ";\n"
                          << "error_log " << (scratch / "error.log").string() << ";\n"
                          << "events { worker_connections 1024; }\n"
                          << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                          << "  keepalive_requests 1000000;\n  keepalive_timeout 120s;\n"
                          << "  default_type application/octet-stream;\n"
                          << "  client_body_temp_path " << (scratch / "body").string() << ";\n"
                          << "  server {\n    listen 127.0.0.1:" << port << ";\n    root "
                          << folder.string() << ";\n  }\n}\n";
    return std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"nginx", "-e", (scratch / "error.log").string(), "-p",
                                 scratch.string(), "-c", config.string()});
  }
  name = "python3 ThreadingHTTPServer, HTTP/1.1";
  const std::string script =
      "import functools, http.server, sys\n"
      "class Handler(http.server.SimpleHTTPRequestHandler):\n"
      "    protocol_version = 'HTTP/1.1'\n"
      "    disable_nagle_algorithm = True\n"
      "    def log_message(self, *args): pass\n"
      "handler = functools.partial(Handler, directory=sys.argv[1])\n"
      "http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[2])), handler).serve_forever()\n";
  return std::make_unique<BackgroundProcess>(
      std::vector<std::string>{"python3", "-c", script, folder.string(), std::to_string(port)});
}

// Reads every file below `folder`, so that a server's files are in the page cache.
void warm(const fs::path& folder) {
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

struct InstallRun {
  bool ok = false;
  double seconds = 0;
  long peak_kib = 0;
};

InstallRun measure_install(const fs::path& work, const test::HttpsServer& server,
                           const PreparedRelease& release, const fs::path& library) {
  fs::remove_all(library);
  drop_page_cache();
  warm(work / "server");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const ChildRun child = run_child({self, "--install", library.string(), server.base_url(),
                                    release.public_key, server.ca_file().string()});
  InstallRun run;
  if (!succeeded(child)) return run;
  run.ok = std::sscanf(child.output.c_str(), "%lf %ld", &run.seconds, &run.peak_kib) == 2;
  return run;
}

struct CasyncRun {
  bool ok = false;
  double seconds = 0;
  std::string server_name;
};

CasyncRun measure_casync(const fs::path& work) {
  CasyncRun run;
  const fs::path folder = work / "casync";
  const fs::path store = folder / "store.castr";
  const fs::path index = folder / "game.caidx";
  if (!fs::exists(index)) {
    std::cout << "Making the casync store…" << std::endl;
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (!succeeded(run_child({"casync", "make", "--store=" + store.string(), index.string(),
                              (work / "content").string()}))) {
      std::cerr << "casync make failed\n";
      return run;
    }
  }
  const std::uint16_t port = test::HttpsServer::unused_port();
  std::unique_ptr<BackgroundProcess> http =
      serve_folder_over_http(folder, work / "http-server", port, run.server_name);
  if (!http->started() || !wait_until_listening(port)) {
    std::cerr << "the HTTP server for casync did not start\n";
    return run;
  }
  const fs::path target = work / "casync-extract";
  fs::remove_all(target);
  drop_page_cache();
  warm(store);
  const ChildRun extract = run_child(
      {"casync", "extract", "--store=http://127.0.0.1:" + std::to_string(port) + "/store.castr",
       index.string(), target.string()});
  fs::remove_all(target);
  run.ok = succeeded(extract);
  run.seconds = extract.seconds;
  if (!run.ok) std::cerr << "casync extract failed\n";
  return run;
}

double measure_dd_floor(const fs::path& work, std::uint64_t total) {
  drop_page_cache();
  const ChildRun floor =
      run_child({"dd", "if=/dev/zero", "of=" + (work / "floor.bin").string(), "bs=1M",
                 "count=" + std::to_string((total + MiB - 1) / MiB), "conv=fsync", "status=none"});
  fs::remove(work / "floor.bin");
  return floor.seconds;
}

struct VerifyRun {
  bool ok = false;
  double launcher_seconds = 1e9;
  double launch_seconds = 1e9;  // launch_game: lock, checks, verification and the start
  double openssl_seconds = 1e9;
  std::size_t files = 0;
};

// Both warm, best of three, alternating.
VerifyRun measure_verification(const fs::path& library, const test::HttpsServer& server,
                               const PreparedRelease& release, bool with_openssl) {
  VerifyRun run;
  Result<InstallState> state = load_install_state(library);
  if (!state || !state->current) {
    std::cerr << "no installed version recorded\n";
    return run;
  }
  const LauncherContext context =
      context_for(library, server.base_url(), release.public_key, server.ca_file().string());
  const fs::path game = library / "versions" / state->current->directory / "game";
  std::vector<std::string> dgst = {"openssl", "dgst", "-sha256"};
  for (const auto& entry : fs::recursive_directory_iterator(game))
    if (entry.is_regular_file() && !entry.is_symlink()) dgst.push_back(entry.path().string());
  run.files = dgst.size() - 3;
  warm(game);
  for (int round = 0; round < 3; ++round) {
    const auto start = Clock::now();
    if (Status verified = engine::verify_installed_version(context, state->current->directory);
        !verified) {
      std::cerr << "verification failed: " << verified.error().render() << "\n";
      return run;
    }
    run.launcher_seconds = std::min(run.launcher_seconds, seconds_since(start));
    const auto launch_start = Clock::now();
    if (Status launched = launch_game(context, GraphicsApi::automatic); !launched) {
      std::cerr << "launch failed: " << launched.error().render() << "\n";
      return run;
    }
    run.launch_seconds = std::min(run.launch_seconds, seconds_since(launch_start));
    if (with_openssl) run.openssl_seconds = std::min(run.openssl_seconds, run_child(dgst).seconds);
  }
  run.ok = true;
  return run;
}

int run_server(const fs::path& work) {
  std::optional<PreparedRelease> release = load_prepared(work);
  if (!release) {
    std::cerr << "no kept release in " << work << " (run once with --keep)\n";
    return 1;
  }
  test::HttpsServer server(work / "server");
  std::cout << server.base_url() << " " << release->public_key << " " << server.ca_file().string()
            << std::endl;
  std::string ignored;
  while (std::cin >> ignored) {
  }
  return 0;
}

struct Options {
  fs::path work;
  bool keep = false;
  bool baselines = true;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keep")
      options.keep = true;
    else if (arg == "--no-baselines")
      options.baselines = false;
    else if (!arg.starts_with("--") && options.work.empty())
      options.work = fs::absolute(arg);
    else
      return std::nullopt;
  }
  if (options.work.empty()) return std::nullopt;
  return options;
}

void print_time(const char* what, double seconds) {
  std::printf("  %-32s %8.2f s\n", what, seconds);
}

void print_ratio(const char* what, double ratio, const char* goal, bool met) {
  if (goal == nullptr) {
    std::printf("  %-32s %8.2fx\n", what, ratio);
    return;
  }
  std::printf("  %-32s %8.2fx      goal %s: %s\n", what, ratio, goal, met ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--install") return run_install(argv);
  if (argc == 3 && std::string(argv[1]) == "--serve") return run_server(fs::absolute(argv[2]));
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: install_bench <work folder> [--keep] [--no-baselines]\n"
                 "       install_bench --serve <work folder>\n";
    return 2;
  }
  const fs::path& work = options->work;
  const PreparedRelease release = prepare_release(work);
  test::HttpsServer server(work / "server");
  const fs::path library = work / "library";

  std::cout << "Installing with the launcher…" << std::endl;
  const InstallRun install = measure_install(work, server, release, library);
  if (!install.ok) {
    std::cerr << "launcher install failed\n";
    return 1;
  }
  CasyncRun casync;
  double floor_seconds = 0;
  if (options->baselines) {
    std::cout << "Extracting with casync…" << std::endl;
    casync = measure_casync(work);
    if (!casync.ok) return 1;
    std::cout << "Writing the floor with dd…" << std::endl;
    floor_seconds = measure_dd_floor(work, release.total);
  }
  std::cout << "Verifying…" << std::endl;
  const VerifyRun verify = measure_verification(library, server, release, options->baselines);
  if (!verify.ok) return 1;

  const double peak_mib = install.peak_kib / 1024.0;
  std::printf("\nContent: %.0f MiB in %zu files; %llu MiB served in %llu chunks\n",
              double(release.total) / MiB, verify.files,
              (unsigned long long)(release.served_bytes / MiB),
              (unsigned long long)release.chunk_count);
  std::printf("\nTimes%s\n", g_cache_dropped ? " (client side starts with a cold page cache)"
                                             : " (page cache NOT dropped: not run as root)");
  print_time("Install (launcher)", install.seconds);
  if (options->baselines) {
    print_time("casync extract over HTTP", casync.seconds);
    std::printf("    (its chunk store served by %s)\n", casync.server_name.c_str());
    print_time("dd write + fsync (floor)", floor_seconds);
  }
  print_time("Verify (launcher)", verify.launcher_seconds);
  print_time("Launch check (launch_game)", verify.launch_seconds);
  if (options->baselines) print_time("openssl dgst -sha256", verify.openssl_seconds);
  std::printf("  %-32s %8.1f MiB\n", "Peak resident memory (install)", peak_mib);

  std::printf("\nRatios\n");
  if (options->baselines) {
    const double speedup = casync.seconds / install.seconds;
    print_ratio("casync time / install time", speedup, ">= 2", speedup >= 2);
    print_ratio("install time / dd floor", install.seconds / floor_seconds, nullptr, true);
    const double verify_ratio = verify.launcher_seconds / verify.openssl_seconds;
    print_ratio("verify time / openssl time", verify_ratio, "<= 1.1", verify_ratio <= 1.1);
    const double launch_ratio = verify.launch_seconds / verify.openssl_seconds;
    print_ratio("launch check / openssl time", launch_ratio, "<= 1.1", launch_ratio <= 1.1);
  }
  std::printf("  %-32s %8.1f MiB  goal < 128 MiB: %s\n", "peak memory", peak_mib,
              peak_mib < 128 ? "met" : "NOT MET");
  std::printf("  %-32s %8.0f MB/s of content\n", "install throughput",
              release.total / install.seconds / 1e6);
  if (!options->keep) fs::remove_all(work);
  return 0;
}
