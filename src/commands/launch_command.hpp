// launch_game: verifies every file of the installed version, starts the game detached from the
// configured executable and arguments (optionally with one graphics API override), and then asks
// the application to exit: the launcher never stays open beside a running game.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_args.hpp"
#include "commands/command_call.hpp"
#include "core/launcher_state.hpp"
#include "util/error.hpp"

namespace zelku {

enum class GraphicsApi { automatic, vulkan, dx11, dx12 };
inline constexpr std::array<std::string_view, 4> GRAPHICS_API_NAMES = {"automatic", "vulkan",
                                                                       "dx11", "dx12"};

// The `graphicsApi` argument: one of the four exact texts; absent or null is `automatic`.
Result<GraphicsApi> parse_graphics_api(const CommandArgs& args);

// The game's arguments: the configured list unchanged for `automatic`; otherwise (Windows keys
// only) the list without any of the three override flags, then the chosen flag.
Result<std::vector<std::string>> build_launch_args(GraphicsApi api, std::string_view platform,
                                                   const std::vector<std::string>& configured);

// The job: library lock, refusals, verification, start, waiter thread. The lock is released
// before it returns; a failure is logged and its logged text is the error.
Status launch_game(const LauncherContext& context, GraphicsApi api);

// Body of the detached waiter thread: reaps the game and discards its status.
void wait_for_game_exit(pid_t child);

void launch_game_task(const CommandServices& services, CommandCall call);

}  // namespace zelku
