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

namespace zelku {

inline constexpr std::string_view kUpdateNotOffered = "No launcher update was offered.";
inline constexpr std::string_view kPackageNeedsHttps =
    "Launcher update packages must be downloaded over HTTPS.";
inline constexpr std::string_view kFeedNeedsHttps = "The launcher update feed must use HTTPS.";
inline constexpr std::string_view kNoFeed = "No launcher update feed is configured.";
inline constexpr std::string_view kFeedTooLarge = "The launcher update feed is too large.";
inline constexpr std::string_view kPackageTooLarge = "The launcher update package is too large.";
inline constexpr std::string_view kPackageLargerThanAnnounced =
    "The launcher update package is larger than announced.";
inline constexpr std::string_view kPackageIncomplete = "The launcher update package is incomplete.";
inline constexpr std::string_view kSignatureForAnotherRelease =
    "The launcher update signature was made for another version or platform.";
inline constexpr std::string_view kOwnVersionInvalid =
    "The launcher's own version is not a semantic version.";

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
