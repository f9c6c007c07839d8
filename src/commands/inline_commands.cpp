/*
 * Implements the three inline commands. On every path each one answers its reply exactly once
 * before returning: failures end in answer or reject, successes in resolve.
 */
#include "commands/inline_commands.hpp"

#include <utility>

#include "commands/command_job.hpp"
#include "commands/messages.hpp"
#include "core/launcher_state.hpp"
#include "library/messages.hpp"
#include "platform/system_languages.hpp"
#include "util/json_writer.hpp"
#include "util/unicode.hpp"

namespace zelku {

void pause_download(const CommandServices& services, CommandCall call) {
  auto state = shared_value<LauncherState>(services.registry, call.name, "state");
  if (!state) return answer(std::move(call.reply), state.error());
  Result<LauncherContext> context = snapshot_context(**state);
  if (!context) return answer(std::move(call.reply), context.error());
  // The flag is set through the context's pointer, so whoever shares that flag sees the request;
  // the previous value from exchange is ignored.
  context->paused->exchange(true);
  std::move(call.reply).resolve("null");
}

Result<GameLink> parse_game_link(const CommandArgs& args) {
  Result<std::size_t> index = args.required_variant("key", GAME_LINK_NAMES);
  if (!index) return index.error();
  // The index follows the order of GAME_LINK_NAMES, so that array and the GameLink enumerators
  // must keep the same order.
  return static_cast<GameLink>(*index);
}

Result<Url> checked_game_link(const GameLinks& links, GameLink link) {
  std::optional<std::string> text = links.url(link);
  // A link with no configured URL gets its own text, distinct from a malformed one.
  if (!text) return LauncherError(std::string(kGameLinkNotConfigured));
  // The parser would trim blanks and drop tabs; a link that needs that is refused instead.
  if (has_white_space_or_control(*text)) return LauncherError(std::string(kInvalidGameLink));
  Result<Url> url = Url::parse(*text);
  if (!url) return LauncherError(std::string(kInvalidGameLink));
  if (url->scheme() != "https" || !url->has_host() || !url->username().empty() ||
      !url->password().empty()) {
    return LauncherError(std::string(kGameLinkNotHttps));
  }
  return url;
}

void open_game_link(const CommandServices& services, CommandCall call) {
  auto app = application_handle(call);
  if (!app) return answer(std::move(call.reply), app.error());
  auto links = shared_value<GameLinks>(services.registry, call.name, "links");
  if (!links) return answer(std::move(call.reply), links.error());
  Result<GameLink> link = parse_game_link(CommandArgs(call.name, call.args_json));
  if (!link) return answer(std::move(call.reply), link.error());
  Result<Url> url = checked_game_link(**links, *link);
  if (!url) return answer(std::move(call.reply), url.error());
  // open_url returns a text only on failure; that text becomes the rejection as it is, not wrapped
  // in a LauncherError.
  if (std::optional<std::string> failure = (*app)->open_url(url->serialize())) {
    return std::move(call.reply).reject(std::move(*failure));
  }
  std::move(call.reply).resolve("null");
}

void get_system_languages(const CommandServices&, CommandCall call) {
  json::Writer writer;
  writer.begin_array();
  // With no languages the reply is "[]".
  for (const std::string& language : system_languages()) writer.string(language);
  writer.end_array();
  std::move(call.reply).resolve(std::move(writer).text());
}

}  // namespace zelku
