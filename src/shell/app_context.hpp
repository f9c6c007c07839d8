// AppContext: everything the shell needs to open the application, built once at start-up on the
// context thread and read only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "shell/access_table.hpp"
#include "shell/app_config.hpp"
#include "shell/asset_table.hpp"
#include "shell/window_icon.hpp"

namespace zelku {

struct AppContext {
  AppConfig config;
  AssetTable assets;
  CommandAccessTable access;
  std::array<std::uint8_t, WINDOW_ICON_BYTES> icon;
  PackageIdentity package;
};

// Assembles the context around `assets`. `config_document` is the compiled-in launcher
// configuration (the release server's origin for the policy, the updater's settings).
AppContext build_application_context(AssetTable assets, std::string_view config_document);

}  // namespace zelku
