/*
 * Runs launch_game. The graphicsApi argument picks an override flag. The job takes the library
 * lock, checks that the game is not already running, is installed and verified, and that its
 * executable passes ensure_no_symlink, then starts it as a detached process. A detached thread
 * reaps the child when it exits. When the job succeeds, the continuation asks the application to
 * exit before answering; every job failure is logged to launcher.log.
 */
#include "commands/launch_command.hpp"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

#include "commands/command_job.hpp"
#include "commands/messages.hpp"
#include "core/game_process_check.hpp"
#include "core/install_state.hpp"
#include "core/operation_lock.hpp"
#include "engine/installed_version.hpp"
#include "platform/detached_process.hpp"
#include "platform/path_guard.hpp"

namespace zelku {
namespace {

// Indexed by GraphicsApi. Entry 0 stands for automatic and is never appended; the other three are
// the flags that build_launch_args strips and appends.
constexpr std::array<std::string_view, 4> kOverrideFlags = {"", "-force-vulkan", "-force-d3d11",
                                                            "-force-d3d12"};

// Steps after the library lock; the lock stays held until the game has started.
Status start_game(const LauncherContext& context, GraphicsApi api) {
  if (is_game_running(context.root)) return LauncherError(std::string(kGameAlreadyRunning));
  Result<InstallState> state = load_install_state(context.root);
  if (!state) return state.error();
  if (!state->current) return LauncherError(std::string(kInstallGameFirst));
  const std::string& directory = state->current->directory;
  if (Status verified = engine::verify_installed_version(context, directory); !verified)
    return verified;
  Result<std::filesystem::path> game_dir = engine::resolve_game_dir(context.root, directory);
  if (!game_dir) return game_dir.error();

  // Each platform key in the config names its own executable and arguments; a platform without an
  // entry cannot launch.
  auto entry = context.config.platforms.find(context.platform);
  if (entry == context.config.platforms.end())
    return LauncherError(std::string(kUnsupportedPlatform));
  std::filesystem::path program = *game_dir / entry->second.executable;
  if (Status plain = ensure_no_symlink(program); !plain) return plain;
  Result<std::vector<std::string>> args =
      build_launch_args(api, context.platform, entry->second.args);
  if (!args) return args.error();

  Result<pid_t> child = start_detached_process(
      {.program = program, .args = std::move(*args), .directory = *game_dir});
  if (!child) return child.error().wrap(std::string(kGameStartFailed));
  // A thread that cannot be made ends the job abnormally; the game keeps running.
  std::thread(wait_for_game_exit, *child).detach();
  return {};
}

}  // namespace

Result<GraphicsApi> parse_graphics_api(const CommandArgs& args) {
  Result<std::size_t> index = args.optional_variant("graphicsApi", GRAPHICS_API_NAMES, 0);
  if (!index) return index.error();
  return static_cast<GraphicsApi>(*index);
}

Result<std::vector<std::string>> build_launch_args(GraphicsApi api, std::string_view platform,
                                                   const std::vector<std::string>& configured) {
  // Automatic returns the configured arguments unchanged on every platform, Windows or not.
  if (api == GraphicsApi::automatic) return configured;
  if (!platform.starts_with("windows-"))
    return LauncherError(std::string(kGraphicsOverrideWindowsOnly));
  std::vector<std::string> args;
  for (const std::string& arg : configured) {
    // Searching from begin() + 1 skips the empty entry, so configured empty arguments are kept.
    // Every configured override flag is dropped, and exactly one ends the list: {"-force-d3d11",
    // "-windowed"} with vulkan gives {"-windowed", "-force-vulkan"}.
    bool is_flag =
        std::find(kOverrideFlags.begin() + 1, kOverrideFlags.end(), arg) != kOverrideFlags.end();
    if (!is_flag) args.push_back(arg);
  }
  args.emplace_back(kOverrideFlags[static_cast<std::size_t>(api)]);
  return args;
}

Status launch_game(const LauncherContext& context, GraphicsApi api) {
  Result<OperationLock> lock = prepare_library(context.root);
  if (!lock) return log_failure(context.root, lock.error());
  Status started = start_game(context, api);
  // The lock is released whether or not the start succeeded, and before any failure is logged.
  lock->release();
  if (!started) return log_failure(context.root, started.error());
  return {};
}

// Runs on the detached thread started by start_game; reaping the child is its only work.
void wait_for_game_exit(pid_t child) { reap_process(child); }

void launch_game_task(const CommandServices& services, CommandCall call) {
  auto app = application_handle(call);
  if (!app) return answer(std::move(call.reply), app.error());
  auto state = shared_value<LauncherState>(services.registry, call.name, "state");
  if (!state) return answer(std::move(call.reply), state.error());
  Result<GraphicsApi> api = parse_graphics_api(CommandArgs(call.name, call.args_json));
  if (!api) return answer(std::move(call.reply), api.error());
  Result<StartedOperation> operation = start_operation(**state);
  if (!operation) return answer(std::move(call.reply), operation.error());
  // A custom continuation replaces reply_after_job here so that a successful launch can request
  // exit before answering.
  services.blocking.run(
      call.name,
      [context = std::move(operation->context), guard = hold(std::move(operation->guard)),
       api = *api]() -> JobOutcome {
        Status launched = launch_game(context, api);
        // Released before the outcome is inspected, so the busy flag clears before the
        // continuation runs, on success or failure.
        guard->release();
        if (!launched) return launched.error();
        return std::string("null");
      },
      [app = *app, reply = hold(std::move(call.reply))](JobOutcome outcome) {
        // The application leaves only once the game runs and the library lock is closed.
        if (outcome) app->request_exit(0);
        answer(std::move(*reply), std::move(outcome));
      });
}

}  // namespace zelku
