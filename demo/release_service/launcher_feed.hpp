// The demo's launcher update: the package offered under the next minor version, signed with the
// demo's minisign key, its trusted comment binding the version and the platform.
#pragma once

#include <filesystem>
#include <string>

#include "util/error.hpp"

namespace zelku::demo {

struct LauncherPackage {
  std::string version;
  std::string platform;
  std::string bytes;
  std::string signature;  // base64 of the minisign signature file, as the feed carries it
};

// Signs `package_file` with the key in <identity>/update-key.
LauncherPackage sign_launcher_package(const std::filesystem::path& identity,
                                      const std::filesystem::path& package_file,
                                      std::string version, std::string platform);

// The next minor version of "major.minor.patch" ("0.1.9" -> "0.2.0").
Result<std::string> next_minor_version(const std::string& version);

}  // namespace zelku::demo
