// GameStatus: what the page shows about the game (installed version, library folder, whether the
// release server is configured, the platform, whether the game runs) and its compact JSON form.
#pragma once

#include <optional>
#include <string>

#include "core/launcher_state.hpp"
#include "util/error.hpp"
#include "util/json_writer.hpp"

namespace zelku::engine {

// Members in the order of the JSON keys.
struct GameStatus {
  std::optional<std::string> installed;  // the current version's text; null when none
  std::string installPath;               // the library folder, invalid UTF-8 as U+FFFD
  bool configured = false;               // a release base URL and a public key are both present
  std::string platform;
  bool running = false;

  friend bool operator==(const GameStatus&, const GameStatus&) = default;
};

// Reads state.json of the context's library folder and scans the running processes. Only a
// failure to read state.json fails it; no partial status is ever returned.
Result<GameStatus> build_status(const LauncherContext& context);

// {"installed":…,"installPath":…,"configured":…,"platform":…,"running":…}
void write_game_status_json(json::Writer& writer, const GameStatus& status);
std::string serialize_game_status(const GameStatus& status);

}  // namespace zelku::engine
