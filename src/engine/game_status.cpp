/*
 * Gathers GameStatus from state.json, the configuration and a process scan, and writes it as a
 * JSON object with keys in a fixed order. serialize_game_status wraps that writer to produce one
 * string.
 */
#include "engine/game_status.hpp"

#include <utility>

#include "core/game_process_check.hpp"
#include "core/install_state.hpp"

namespace zelku::engine {

Result<GameStatus> build_status(const LauncherContext& context) {
  Result<InstallState> state = load_install_state(context.root);
  if (!state) return state.error();

  GameStatus status;
  // Without a current version installed stays empty and is written as null.
  if (state->current) status.installed = state->current->version;
  // The library path's native bytes are made valid UTF-8 before they go into a JSON string.
  status.installPath = json::to_valid_utf8(context.root.native());
  // Presence alone counts: the release check reports a malformed value in its own words.
  status.configured =
      context.config.releaseBaseUrl.has_value() && context.config.publicKey.has_value();
  status.platform = context.platform;
  status.running = is_game_running(context.root);
  return status;
}

void write_game_status_json(json::Writer& writer, const GameStatus& status) {
  writer.begin_object();
  writer.key("installed");
  if (status.installed) {
    // The version text from state.json is made valid UTF-8 again, since JSON strings must be.
    writer.string(json::to_valid_utf8(*status.installed));
  } else {
    writer.null();
  }
  writer.key("installPath").string(json::to_valid_utf8(status.installPath));
  write_bool_field(writer, "configured", status.configured);
  writer.key("platform").string(json::to_valid_utf8(status.platform));
  write_bool_field(writer, "running", status.running);
  writer.end_object();
}

std::string serialize_game_status(const GameStatus& status) {
  json::Writer writer;
  write_game_status_json(writer, status);
  return std::move(writer).text();
}

}  // namespace zelku::engine
