// The three commands answered on the user-interface thread before dispatch returns: the pause
// request, opening one of the game's web links and the user's preferred languages. None touches
// the library folder or the network.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_args.hpp"
#include "commands/command_call.hpp"
#include "core/launcher_config.hpp"
#include "util/error.hpp"
#include "util/url.hpp"

namespace zelku {

// Sets the shared pause flag of the current context (also when nothing runs); replies null.
void pause_download(const CommandServices& services, CommandCall call);

// The `key` argument: exactly "shop", "website" or "discord".
Result<GameLink> parse_game_link(const CommandArgs& args);

// The configured link's URL, checked: no white space or control character anywhere, a WHATWG URL,
// https with a host and no credentials.
Result<Url> checked_game_link(const GameLinks& links, GameLink link);

// Opens the link's normalized URL in the default browser; replies null or the opener's text.
void open_game_link(const CommandServices& services, CommandCall call);

// Replies the preferred languages as a JSON array of texts.
void get_system_languages(const CommandServices& services, CommandCall call);

}  // namespace zelku
