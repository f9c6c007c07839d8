/*
 * Reads and writes library-location.json. choose_library_folder refuses links on the preference
 * path and falls back to <data_dir>/library when the file cannot be stat'ed. It caps the size at
 * MAX_LOCATION_BYTES before and after reading, parses the text with LOCATION_FIELDS, and requires
 * an absolute path with no link in it.
 */
#include "core/library_location.hpp"

#include <sys/stat.h>

#include "core/launcher_state.hpp"
#include "core/messages.hpp"
#include "platform/path_guard.hpp"
#include "platform/small_file.hpp"
#include "util/json_record.hpp"
#include "util/json_writer.hpp"

namespace zelku {
namespace {

constexpr json::TreeField<Location> LOCATION_FIELDS[] = {
    json::field<&Location::path>("path"),
};

LauncherError invalid_preference() { return LauncherError(std::string(kInvalidPreference)); }

}  // namespace

Result<Location> read_location(std::string_view document) {
  Result<json::Value> root = json::parse(document);
  if (!root) return root.error();
  // No UnknownMembers argument is passed here, unlike the other readers in this code.
  return json::read_fields(*root, "Location", LOCATION_FIELDS);
}

Result<std::string> serialize_location(const std::filesystem::path& path) {
  // Invalid UTF-8 is refused rather than replaced, because a changed byte would name a different
  // folder.
  if (!json::is_valid_utf8(path.native())) return LauncherError(std::string(kPathInvalidUtf8));
  json::Writer writer;
  writer.begin_object().key("path").string(path.native()).end_object();
  return std::move(writer).text();
}

Result<std::filesystem::path> choose_library_folder(const std::filesystem::path& data_dir) {
  const std::filesystem::path preference = data_dir / LOCATION_FILE_NAME;
  if (Status guard = ensure_no_symlink(preference); !guard) return guard.error();

  struct stat info {};
  if (::stat(preference.c_str(), &info) != 0) return data_dir / DEFAULT_LIBRARY_NAME;
  if (::stat(preference.c_str(), &info) != 0) return LauncherError::last_os();
  // Size is checked first, before reading; 16,383 bytes pass and 16,384 are refused.
  if (info.st_size > static_cast<off_t>(MAX_LOCATION_BYTES)) return invalid_preference();

  Result<std::string> bytes = read_file_capped(preference, MAX_LOCATION_BYTES);
  if (!bytes) return bytes.error();
  if (bytes->size() > MAX_LOCATION_BYTES) return invalid_preference();

  Result<Location> location = read_location(*bytes);
  if (!location) return location.error();
  // An empty or relative path such as "games/lib" is refused.
  if (location->path.empty() || location->path.front() != '/') return invalid_preference();
  // The saved path itself must hold no symbolic link; it is not required to exist.
  if (Status guard = ensure_no_symlink(location->path); !guard) return guard.error();
  return std::filesystem::path(location->path);
}

}  // namespace zelku
