// The per-user data folder: the XDG data home (XDG_DATA_HOME, else $HOME/.local/share) joined with
// the application identifier. The variables are the platform's, not launcher settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/messages.hpp"
#include "util/error.hpp"

namespace zelku {

// The rule itself, on given values: a non-empty absolute XDG_DATA_HOME wins (the XDG rules ignore
// relative ones), else <home>/.local/share; an empty or relative home is no home.
Result<std::filesystem::path> xdg_data_home(const std::optional<std::string>& xdg_data_home_var,
                                            const std::optional<std::string>& home);

// The same rule on this process's environment, falling back to the password database for home.
Result<std::filesystem::path> user_data_home();

// user_data_home() joined with `identifier`. Not created here.
Result<std::filesystem::path> launcher_data_dir(std::string_view identifier);

}  // namespace zelku
