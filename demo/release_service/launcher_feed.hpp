// The demo's launcher update feed: one offered version with a package signed by the minisign tool
// with the demo's key, its trusted comment binding the version and the platform.
#pragma once

#include <filesystem>
#include <string>

#include "util/error.hpp"

namespace zelku::demo {

struct LauncherPackage {
  std::string version;
  std::string platform;
  std::string bytes;
  std::string signature;  // the minisign signature file's text
};

// "version:<version> platform:<platform>": what the updater checks the signed comment against.
std::string trusted_comment(const std::string& version, const std::string& platform);

// Signs `package_file` with <identity>/minisign.key (the minisign tool, no password), working in
// `scratch`.
Result<LauncherPackage> sign_launcher_package(const std::filesystem::path& identity,
                                              const std::filesystem::path& scratch,
                                              const std::filesystem::path& package_file,
                                              std::string version, std::string platform);

// The feed document offering `package` at `url`.
std::string offer_feed(const LauncherPackage& package, const std::string& notes,
                       const std::string& url);
// The feed document of a server whose newest launcher is `current` (no offer for it).
std::string current_feed(const std::string& current);

// The next minor version of "major.minor.patch" ("0.1.9" -> "0.2.0").
Result<std::string> next_minor_version(const std::string& version);

}  // namespace zelku::demo
