/*
 * Builds the launcher update package from a file on disk and works out which version to offer. The
 * package's bytes are signed with the key in the identity folder, under a comment that names its
 * version and platform. The offered version raises the minor number of a dotted version by one.
 */
#include "demo/release_service/launcher_feed.hpp"

#include <charconv>

#include "support/files.hpp"
#include "support/update_signer.hpp"

namespace zelku::demo {

LauncherPackage sign_launcher_package(const std::filesystem::path& identity,
                                      const std::filesystem::path& package_file,
                                      std::string version, std::string platform) {
  LauncherPackage package{
      std::move(version), std::move(platform), test::read_file(package_file), {}};
  package.signature =
      test::UpdateSigner::existing(identity / "update-key")
          .sign(package.bytes, "version:" + package.version + " platform:" + package.platform);
  return package;
}

Result<std::string> next_minor_version(const std::string& version) {
  unsigned major = 0;
  unsigned minor = 0;
  const char* end = version.data() + version.size();
  auto [after_major, major_error] = std::from_chars(version.data(), end, major);
  if (major_error != std::errc() || after_major == end || *after_major != '.') {
    return LauncherError("Not a version: " + version);
  }
  // The minor number must be followed by a dot, so "1.2" is refused; the patch part is never read.
  // For "0.1.9": major 0, minor 1, and the result is "0.2.0".
  auto [after_minor, minor_error] = std::from_chars(after_major + 1, end, minor);
  if (minor_error != std::errc() || after_minor == end || *after_minor != '.') {
    return LauncherError("Not a version: " + version);
  }
  return std::to_string(major) + "." + std::to_string(minor + 1) + ".0";
}

}  // namespace zelku::demo
