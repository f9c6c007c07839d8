/*
 * Reads and writes state.json in the library folder. load_install_state refuses a path that holds
 * a symbolic link, returns the empty state when the file cannot be found, and caps the size at
 * MAX_STATE_BYTES both before and after reading. It then parses the text through the STATE_FIELDS
 * table and checks every recorded folder name with is_valid_version_directory. save_install_state
 * replaces the file whole with the text of serialize_install_state, which writes the same three
 * member names the reader expects.
 */
#include "core/install_state.hpp"

#include <sys/stat.h>

#include "platform/durable_write.hpp"
#include "platform/path_guard.hpp"
#include "platform/small_file.hpp"
#include "util/json_record.hpp"

namespace zelku {
namespace {

constexpr std::size_t MIN_DIRECTORY_CHARS = 64;
constexpr std::size_t MAX_DIRECTORY_CHARS = 110;

// Table for one Installed object; parse_installed applies it to the value of current or previous.
constexpr json::TreeField<Installed> INSTALLED_FIELDS[] = {
    json::field<&Installed::directory>("directory"),
    json::field<&Installed::version>("version"),
    json::field<&Installed::sequence>("sequence"),
};

constexpr json::TreeField<InstallState> STATE_FIELDS[] = {
    json::optional_field<&InstallState::current, parse_installed>("current"),
    json::optional_field<&InstallState::previous, parse_installed>("previous"),
    json::field<&InstallState::highestSequence>("highestSequence"),
};

Result<InstallState> parse_install_state(std::string_view document) {
  Result<json::Value> root = json::parse(document);
  if (!root) return root.error();
  // Members that STATE_FIELDS does not name are skipped, so a document with extra members still
  // loads.
  return json::read_fields(*root, "InstallState", STATE_FIELDS, json::UnknownMembers::skip);
}

bool has_valid_directories(const InstallState& state) {
  // An absent current or previous passes. A present one named, say, "../game" fails because of '.'
  // and '/', and that fails the whole load.
  for (const std::optional<Installed>* installed : {&state.current, &state.previous}) {
    if (*installed && !is_valid_version_directory((*installed)->directory)) return false;
  }
  return true;
}

}  // namespace

bool is_valid_version_directory(std::string_view name) {
  // Both bounds are inclusive: 64 and 110 characters pass, while 63 and 111 fail.
  if (name.size() < MIN_DIRECTORY_CHARS || name.size() > MAX_DIRECTORY_CHARS) return false;
  for (char c : name) {
    // Only lowercase hex digits pass, so a name with 'A' is refused.
    bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

Result<Installed> parse_installed(const json::Value& value) {
  return json::read_fields(value, "Installed", INSTALLED_FIELDS, json::UnknownMembers::skip);
}

Result<InstallState> load_install_state(const std::filesystem::path& root) {
  const std::filesystem::path path = root / STATE_FILE_NAME;
  // The symbolic link check comes before any stat, so the path is examined only when it holds no
  // link.
  if (Status guard = ensure_no_symlink(path); !guard) return guard.error();

  struct stat info {};
  // No file gives an InstallState with no current, no previous and highestSequence 0.
  if (::stat(path.c_str(), &info) != 0) return InstallState{};
  if (::stat(path.c_str(), &info) != 0) return LauncherError::last_os();
  // An oversized file is refused by its reported size before any byte is read; 65,535 bytes pass
  // and 65,536 do not.
  if (info.st_size > static_cast<off_t>(MAX_STATE_BYTES))
    return LauncherError(std::string(kStateInvalid));

  Result<std::string> bytes = read_file_capped(path, MAX_STATE_BYTES);
  if (!bytes) return bytes.error();
  // The limit is checked again on the bytes actually read.
  if (bytes->size() > MAX_STATE_BYTES) return LauncherError(std::string(kStateInvalid));

  Result<InstallState> state = parse_install_state(*bytes);
  // A parse failure becomes kStateDamaged, with the parser's error kept as its cause.
  if (!state) return LauncherError(std::string(kStateDamaged), state.error());
  if (!has_valid_directories(*state)) return LauncherError(std::string(kInvalidStateDirectory));
  return state;
}

Status save_install_state(const std::filesystem::path& root, const InstallState& state) {
  return write_file_atomically(root / STATE_FILE_NAME, serialize_install_state(state));
}

std::string serialize_install_state(const InstallState& state) {
  json::Writer writer;
  writer.begin_object();
  // current is always written, as null when absent; previous is left out when absent. An empty
  // state gives {"current":null,"highestSequence":0}.
  write_installed_field(writer, "current", state.current);
  if (state.previous) write_installed_field(writer, "previous", state.previous);
  write_u64_field(writer, "highestSequence", state.highestSequence);
  writer.end_object();
  return std::move(writer).text();
}

void write_installed_field(json::Writer& object, std::string_view key,
                           const std::optional<Installed>& installed) {
  object.key(key);
  if (!installed) {
    object.null();
    return;
  }
  object.begin_object();
  // Strings go through to_valid_utf8, so the output is valid JSON text even for odd bytes.
  object.key("directory").string(json::to_valid_utf8(installed->directory));
  object.key("version").string(json::to_valid_utf8(installed->version));
  write_u64_field(object, "sequence", installed->sequence);
  object.end_object();
}

void write_u64_field(json::Writer& object, std::string_view key, std::uint64_t number) {
  object.key(key).u64(number);
}

void write_bool_field(json::Writer& object, std::string_view key, bool flag) {
  object.key(key).boolean(flag);
}

}  // namespace zelku
