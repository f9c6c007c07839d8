// install_game (install, update, resume and repair: one engine path) and check_release (what the
// release server offers, without installing), with the ReleaseCheck reply.
#pragma once

#include <cstdint>
#include <string>

#include "commands/command_call.hpp"
#include "core/install_state.hpp"
#include "core/launcher_state.hpp"
#include "engine/game_status.hpp"
#include "engine/install_progress.hpp"
#include "engine/manifest.hpp"
#include "util/error.hpp"
#include "util/json_writer.hpp"

namespace zelku {

// The reply of check_release; members in the order of the JSON keys.
struct ReleaseCheck {
  std::string version;
  std::uint64_t sequence = 0;
  std::string notes;
  std::uint64_t totalBytes = 0;
  std::uint64_t downloadBytes = 0;  // each distinct downloadSha256 counted once
  bool updateAvailable = false;

  friend bool operator==(const ReleaseCheck&, const ReleaseCheck&) = default;
};

// The bytes a download of the whole release transfers: downloadSize of every distinct chunk
// download, in manifest order; nothing is subtracted for chunks already installed or cached.
std::uint64_t release_download_bytes(const engine::Manifest& manifest);

// The check for `manifest` against the recorded install state.
ReleaseCheck make_release_check(const engine::Manifest& manifest, const InstallState& state);

void write_release_check_json(json::Writer& writer, const ReleaseCheck& check);
std::string serialize_release_check(const ReleaseCheck& check);

// The job of install_game: install_release with progress to `events`; a failure (the pause
// included) is logged and its logged text is the error.
Result<engine::GameStatus> install_game(const LauncherContext& context,
                                        const engine::EventSink& events);

// The job of check_release: the verified release, then state.json; failures logged.
Result<ReleaseCheck> check_release(const LauncherContext& context);

void install_game_task(const CommandServices& services, CommandCall call);
void check_release_task(const CommandServices& services, CommandCall call);

}  // namespace zelku
