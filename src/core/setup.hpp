// The setup hook: reads the compiled-in configuration, registers the shared values (GameLinks,
// NewsConfig, then LauncherState), adds the self-updater when launcher updates are configured and
// builds the first launcher context for the saved or default library folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/app_registry.hpp"
#include "net/http_client.hpp"
#include "util/error.hpp"

namespace zelku {

inline constexpr std::string_view UPDATER_PLUGIN = "updater";

// Finds the per-user data folder (the application's; not created).
using DataDirLookup = std::function<Result<std::filesystem::path>()>;

// Steps run in order; the first failure is returned and nothing after it runs (values registered
// before it stay registered).
Status setup_launcher(AppRegistry& app, std::string_view config_document,
                      const DataDirLookup& data_dir_lookup,
                      const HttpClientOptions& client_options = {});

}  // namespace zelku
