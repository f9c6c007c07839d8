#include "demo/release_service/launcher_feed.hpp"

#include <charconv>

#include "support/files.hpp"
#include "support/programs.hpp"
#include "util/json_writer.hpp"

namespace zelku::demo {

std::string trusted_comment(const std::string& version, const std::string& platform) {
  return "version:" + version + " platform:" + platform;
}

Result<LauncherPackage> sign_launcher_package(const std::filesystem::path& identity,
                                              const std::filesystem::path& scratch,
                                              const std::filesystem::path& package_file,
                                              std::string version, std::string platform) {
  LauncherPackage package{std::move(version), std::move(platform), {}, {}};
  std::error_code error;
  std::filesystem::create_directories(scratch, error);
  const std::filesystem::path copy = scratch / "zelku-launcher";
  const std::filesystem::path signature = scratch / "zelku-launcher.minisig";
  std::filesystem::copy_file(package_file, copy, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error)
    return LauncherError::os(error.value()).wrap("Could not copy " + package_file.string() + ".");
  Result<int> status = test::run_program(
      {"minisign", "-S", "-s", (identity / "minisign.key").string(), "-m", copy.string(), "-x",
       signature.string(), "-t", trusted_comment(package.version, package.platform)});
  if (!status) return status.error();
  if (*status != 0) return LauncherError("minisign could not sign the launcher package.");
  package.bytes = test::read_file(copy);
  package.signature = test::read_file(signature);
  return package;
}

std::string offer_feed(const LauncherPackage& package, const std::string& notes,
                       const std::string& url) {
  json::Writer out;
  out.begin_object();
  out.key("version").string(package.version);
  out.key("notes").string(notes);
  out.key("packages").begin_object();
  out.key(package.platform).begin_object();
  out.key("url").string(url);
  out.key("size").u64(package.bytes.size());
  out.key("signature").string(package.signature);
  out.end_object();
  out.end_object();
  out.end_object();
  return std::move(out).text();
}

std::string current_feed(const std::string& current) {
  json::Writer out;
  out.begin_object();
  out.key("version").string(current);
  out.key("notes").string("This is the newest launcher.");
  out.key("packages").begin_object().end_object();
  out.end_object();
  return std::move(out).text();
}

Result<std::string> next_minor_version(const std::string& version) {
  unsigned major = 0;
  unsigned minor = 0;
  const char* end = version.data() + version.size();
  auto [after_major, major_error] = std::from_chars(version.data(), end, major);
  if (major_error != std::errc() || after_major == end || *after_major != '.') {
    return LauncherError("Not a version: " + version);
  }
  auto [after_minor, minor_error] = std::from_chars(after_major + 1, end, minor);
  if (minor_error != std::errc() || after_minor == end || *after_minor != '.') {
    return LauncherError("Not a version: " + version);
  }
  return std::to_string(major) + "." + std::to_string(minor + 1) + ".0";
}

}  // namespace zelku::demo
