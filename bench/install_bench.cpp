// Builds a release of more than 1 GiB (incompressible and compressible files, large and many small,
// some chunks shared), serves it from the local HTTPS test server and measures in one run:
//   install time     against casync extracting the same tree from an HTTP chunk store, and against
//                    writing the same bytes once with fsync (dd);
//   verification     of the installed version against `openssl dgst -sha256` over the same files;
//   peak memory      (resident set high-water mark) of the installing process.
// Usage: install_bench <work folder>      (the install itself runs in a child: install_bench
// --install …)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/install_pipeline.hpp"
#include "engine/installed_version.hpp"
#include "lib/install_state.hpp"
#include "lib/launcher_state.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zelku;
using Clock = std::chrono::steady_clock;

constexpr std::size_t MiB = 1024 * 1024;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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
  add("Myrrow Zelku.x86_64", random_bytes(24 * MiB, random));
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

// Child mode: one install; prints its duration.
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

// Runs argv to its end with its standard output captured; wall time and peak resident memory.
ChildRun run_child(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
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

void drop_page_cache_if_possible() {
  sync();
  std::ofstream("/proc/sys/vm/drop_caches") << "3";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 + 0 && std::string(argv[1]) == "--install") return run_install(argv);
  if (argc != 2) {
    std::cerr << "usage: install_bench <empty work folder>\n";
    return 2;
  }
  const fs::path work = fs::absolute(argv[1]);
  fs::remove_all(work);
  const fs::path content = work / "content";
  const fs::path server_root = work / "server";
  fs::create_directories(server_root);

  std::cout << "Generating content…" << std::flush;
  const std::uint64_t total = make_content(content);
  std::cout << " " << total / MiB << " MiB\n";

  std::cout << "Building the signed release (1 MiB chunks, zstd where smaller)…" << std::endl;
  test::ReleaseBuilder builder(server_root);
  builder.settings().chunk_size = MiB;
  builder.settings().encoding = engine::ChunkEncoding::zstd;
  builder.settings().zstd_level = 3;
  builder.add_folder(content);
  std::uint64_t served_bytes = 0, chunk_count = 0;
  {
    const test::BuiltRelease release = builder.publish();
    for (const auto& [sha, bytes] : release.served) served_bytes += bytes.size(), ++chunk_count;
  }
  std::cout << "  " << chunk_count << " distinct chunks, " << served_bytes / MiB << " MiB served\n";

  test::HttpsServer server(server_root);
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  // The launcher's install, in a child so its peak memory is its own.
  drop_page_cache_if_possible();
  const fs::path library = work / "library";
  const ChildRun install = run_child({self, "--install", library.string(), server.base_url(),
                                      builder.public_key_hex(), server.ca_file().string()});
  if (!succeeded(install)) {
    std::cerr << "launcher install failed\n";
    return 1;
  }
  double install_seconds = 0;
  long install_peak_kib = 0;
  std::sscanf(install.output.c_str(), "%lf %ld", &install_seconds, &install_peak_kib);

  // casync: the same tree from an HTTP chunk store on this machine.
  const fs::path store = work / "casync" / "store.castr";
  const fs::path index = work / "casync" / "game.caidx";
  fs::create_directories(work / "casync");
  const ChildRun made =
      run_child({"casync", "make", "--store=" + store.string(), index.string(), content.string()});
  if (!succeeded(made)) {
    std::cerr << "casync make failed\n";
    return 1;
  }
  const std::uint16_t port = test::HttpsServer::unused_port();
  pid_t http_server = 0;
  {
    const std::string port_text = std::to_string(port);
    const std::string directory = (work / "casync").string();
    std::vector<char*> argv_http = {const_cast<char*>("python3"),
                                    const_cast<char*>("-m"),
                                    const_cast<char*>("http.server"),
                                    const_cast<char*>("--bind"),
                                    const_cast<char*>("127.0.0.1"),
                                    const_cast<char*>("--directory"),
                                    const_cast<char*>(directory.c_str()),
                                    const_cast<char*>(port_text.c_str()),
                                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnp(&http_server, "python3", &actions, nullptr, argv_http.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const ChildRun probe = run_child(
          {"python3", "-c",
           "import socket,sys; socket.create_connection(('127.0.0.1'," + port_text + ")).close()"});
      if (succeeded(probe)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  drop_page_cache_if_possible();
  const fs::path casync_target = work / "casync-extract";
  const ChildRun casync = run_child(
      {"casync", "extract", "--store=http://127.0.0.1:" + std::to_string(port) + "/store.castr",
       index.string(), casync_target.string()});
  kill(http_server, SIGTERM);
  waitpid(http_server, nullptr, 0);
  if (!succeeded(casync)) {
    std::cerr << "casync extract failed\n";
    return 1;
  }

  // The floor: the same number of bytes written once and flushed.
  drop_page_cache_if_possible();
  const ChildRun floor =
      run_child({"dd", "if=/dev/zero", "of=" + (work / "floor.bin").string(), "bs=1M",
                 "count=" + std::to_string((total + MiB - 1) / MiB), "conv=fsync", "status=none"});
  fs::remove(work / "floor.bin");

  // Verification of the installed version against openssl over the same files (both warm).
  Result<InstallState> state = load_install_state(library);
  if (!state || !state->current) {
    std::cerr << "no installed version recorded\n";
    return 1;
  }
  const LauncherContext context =
      context_for(library, server.base_url(), builder.public_key_hex(), server.ca_file().string());
  const fs::path game = library / "versions" / state->current->directory / "game";
  std::vector<std::string> dgst = {"openssl", "dgst", "-sha256"};
  for (const auto& entry : fs::recursive_directory_iterator(game))
    if (entry.is_regular_file() && !entry.is_symlink()) dgst.push_back(entry.path().string());
  (void)run_child(dgst);  // warm the page cache for both
  double verify_seconds = 1e9, openssl_seconds = 1e9;
  for (int round = 0; round < 3; ++round) {
    const auto start = Clock::now();
    if (!engine::verify_installed_version(context, state->current->directory)) {
      std::cerr << "verification failed\n";
      return 1;
    }
    verify_seconds = std::min(verify_seconds, seconds_since(start));
    openssl_seconds = std::min(openssl_seconds, run_child(dgst).seconds);
  }

  std::printf("\nContent: %.0f MiB in %zu files; %llu MiB served in %llu chunks\n",
              double(total) / MiB, dgst.size() - 3, (unsigned long long)(served_bytes / MiB),
              (unsigned long long)chunk_count);
  std::printf("Install (launcher)        %8.2f s\n", install_seconds);
  std::printf("casync extract over HTTP  %8.2f s   launcher is %.2fx faster (goal >= 2x)\n",
              casync.seconds, casync.seconds / install_seconds);
  std::printf("dd write + fsync floor    %8.2f s   launcher takes %.2fx the floor\n", floor.seconds,
              install_seconds / floor.seconds);
  std::printf("Verify (launcher)         %8.2f s\n", verify_seconds);
  std::printf("openssl dgst -sha256      %8.2f s   launcher takes %.2fx (goal <= 1.1x)\n",
              openssl_seconds, verify_seconds / openssl_seconds);
  std::printf("Peak resident memory of the install: %.1f MiB (goal < 128 MiB)\n",
              install_peak_kib / 1024.0);
  fs::remove_all(work);
  return 0;
}
