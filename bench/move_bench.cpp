// The library folder move of an installed version of about 1 GiB (a few large files and many
// small ones) against `cp -a` of the same library followed by `sync`, in one run. The move keeps
// its three reads of every byte (verification of the old copy, the copy, verification of the new
// copy) and its flush after every file, so the ratio shows what that safety costs. Each run starts
// with a cold page cache when run as root.
//
// Usage: move_bench <work folder>     (about 3 GiB of scratch space; removed at the end)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench_clock.hpp"
#include "core/install_state.hpp"
#include "core/launcher_state.hpp"
#include "library/move_library.hpp"
#include "support/files.hpp"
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
const std::string VERSION_NAME = std::string(64, 'e') + "-18a2b3c4d5e6f708";

// An installed version of the builder's release below `library`.
void make_library(test::ReleaseBuilder& builder, const fs::path& library) {
  builder.settings().chunk_size = 2 * MiB;
  unsigned seed = 1;
  builder.add_executable(test::random_bytes(24 * MiB, seed++));
  for (int i = 0; i < 4; ++i)
    builder.add_file("data/archive" + std::to_string(i) + ".pak",
                     test::random_bytes(200 * MiB, seed++));
  for (int i = 0; i < 2000; ++i)
    builder.add_file("assets/" + std::to_string(i / 100) + "/asset" + std::to_string(i) + ".bin",
                     test::random_bytes(8 * 1024 + (i * 7919) % (96 * 1024), seed++));
  const test::BuiltRelease release = builder.build();
  test::lay_out_installed_version(library / "versions" / VERSION_NAME, release);
  fs::create_directories(library / "downloads");
  fs::create_directories(library / "staging");
  const InstallState state{.current = Installed{VERSION_NAME, release.manifest.version, 1},
                           .previous = std::nullopt,
                           .highestSequence = 1};
  if (!save_install_state(library, state)) std::exit(1);
  std::cout << "Library: " << release.manifest.files.size() << " files, "
            << release.manifest.totalBytes / MiB << " MiB\n";
}

double measure_move(const fs::path& data_dir, const fs::path& library, const fs::path& parent,
                    const ReleaseConfig& config) {
  fs::remove_all(parent);
  fs::create_directories(parent);
  Result<LauncherContext> context = build_launcher_context(library, config, "linux-x86_64");
  if (!context) std::exit(1);
  LauncherState state(data_dir, std::move(*context));
  Result<OperationGuard> guard = begin_operation(state);
  Result<LauncherContext> copy = snapshot_context(state);
  if (!guard || !copy) std::exit(1);
  const MoveServices services{
      .pick_folder = [&](const std::string&) -> Result<std::optional<fs::path>> {
        return std::optional<fs::path>(parent);
      },
      .events = {}};
  drop_page_cache();
  const auto start = Clock::now();
  auto moved = move_library(state, std::move(*copy), services, "bench", std::move(*guard));
  const double seconds = seconds_since(start);
  if (!moved || !*moved) {
    std::cerr << "move failed: " << (moved ? "cancelled" : moved.error().render()) << "\n";
    std::exit(1);
  }
  return seconds;
}

double measure_copy(const fs::path& library, const fs::path& target) {
  fs::remove_all(target);
  drop_page_cache();
  const std::string script = "cp -a \"$0\" \"$1\" && sync";
  std::string sh = "sh", c = "-c", from = library.string(), to = target.string();
  char* argv[] = {sh.data(),   c.data(),  const_cast<char*>(script.c_str()),
                  from.data(), to.data(), nullptr};
  const auto start = Clock::now();
  pid_t child = 0;
  int status = 0;
  if (posix_spawnp(&child, "sh", nullptr, nullptr, argv, environ) != 0 ||
      waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "cp -a failed\n";
    std::exit(1);
  }
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: move_bench <work folder>\n";
    return 2;
  }
  const fs::path work = fs::absolute(argv[1]);
  const fs::path data_dir = work / "data";
  const fs::path library = work / "old" / "myrrowzelku";
  const fs::path moved_parent = work / "moved";
  const fs::path copied = work / "copied";
  fs::create_directories(data_dir);

  std::cout << "Generating the library…" << std::endl;
  ReleaseConfig config;
  {
    test::ReleaseBuilder builder(work / "server");
    make_library(builder, library);
    config = builder.release_config("https://127.0.0.1:9/");
  }
  fs::remove_all(work / "server");  // the chunks are not needed by a move

  // Best of two, alternating, so that neither side alone profits from a quieter moment.
  double move_seconds = 1e9, copy_seconds = 1e9;
  for (int round = 0; round < 2; ++round) {
    std::cout << "Round " << round + 1 << ": move…" << std::flush;
    move_seconds = std::min(move_seconds, measure_move(data_dir, library, moved_parent, config));
    std::cout << " cp -a + sync…" << std::endl;
    copy_seconds = std::min(copy_seconds, measure_copy(library, copied));
  }

  std::printf("\nTimes%s\n", g_cache_dropped ? " (each run starts with a cold page cache)"
                                             : " (page cache NOT dropped: not run as root)");
  std::printf("  %-32s %8.2f s\n", "Folder move (launcher)", move_seconds);
  std::printf("  %-32s %8.2f s\n", "cp -a + sync", copy_seconds);
  std::printf("\nRatio\n  %-32s %8.2fx\n", "move time / cp -a + sync time",
              move_seconds / copy_seconds);
  fs::remove_all(work);
  return 0;
}
