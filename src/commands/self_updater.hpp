// SelfUpdater: what the two launcher-update commands use of the application's self-updater. The
// shell provides the real one (src/shell/launcher_updater); tests provide fakes. A command builds
// a fresh updater for every request, checks, downloads with progress and installs; every failure
// is used only as its text (LauncherError::render()).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/url.hpp"

namespace zelku {

// The settings of one request; nothing else is configurable.
struct UpdaterSettings {
  std::chrono::milliseconds timeout{30'000};  // the feed request, and again the package download
  std::string public_key;                     // the configured launcherUpdate publicKey
  std::vector<Url> endpoints;                 // the feeds to ask, in order
};

// A newer launcher offered by the feed. The updater keeps the rest of the offer (size, signature)
// for its own download.
struct LauncherUpdateOffer {
  std::string version;
  Url download_url;
};

// One received piece of the package: its length and the response's declared length, if any.
using PackagePieceCallback =
    std::function<void(std::size_t length, std::optional<std::uint64_t> declared_total)>;

// An updater built for one request.
class BuiltUpdater {
 public:
  virtual ~BuiltUpdater() = default;
  // Nothing when no newer launcher is offered.
  virtual Result<std::optional<LauncherUpdateOffer>> check() = 0;
  // Downloads the package of the offer of the last check, calling `on_piece` for every received
  // piece; gives the package bytes only once its signature verified.
  virtual Result<std::string> download(const LauncherUpdateOffer& offer,
                                       const PackagePieceCallback& on_piece) = 0;
  // Replaces the running launcher with `package` (bytes from download()).
  virtual Status install(std::string_view package) = 0;
};

class SelfUpdater {
 public:
  virtual ~SelfUpdater() = default;
  virtual Result<std::unique_ptr<BuiltUpdater>> build(UpdaterSettings settings) = 0;
};

}  // namespace zelku
