// LauncherUpdater: the application's own self-updater. It reads the signed update feed, offers a
// version newer than the running one, downloads the package over HTTPS within its announced size,
// verifies its minisign signature (whose trusted comment must name the offered version and this
// platform) before handing any byte on, and installs it over the running executable.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "commands/self_updater.hpp"
#include "net/http_client.hpp"
#include "shell/messages.hpp"

namespace zelku {

struct LauncherUpdaterSetup {
  std::filesystem::path executable;  // the file to replace: the running launcher
  std::string current_version;       // the application's version
  std::string platform;              // the PlatformKey whose package is taken
  HttpClientOptions client_options;  // request_timeout is replaced by each request's timeout
};

class LauncherUpdater : public SelfUpdater {
 public:
  explicit LauncherUpdater(LauncherUpdaterSetup setup) : setup_(std::move(setup)) {}
  Result<std::unique_ptr<BuiltUpdater>> build(UpdaterSettings settings) override;

 private:
  LauncherUpdaterSetup setup_;
};

}  // namespace zelku
