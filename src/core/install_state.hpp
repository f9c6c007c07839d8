// state.json in the library folder: the installed version, an older one kept on disk, and the
// highest release sequence ever installed. Read by every command that needs the installed
// version; replaced whole (write_file_atomically) by installs and the folder move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/messages.hpp"
#include "util/error.hpp"
#include "util/json_value.hpp"
#include "util/json_writer.hpp"

namespace zelku {

inline constexpr std::string_view STATE_FILE_NAME = "state.json";
inline constexpr std::size_t MAX_STATE_BYTES = 65'535;

struct Installed {
  std::string directory;  // folder name under versions
  std::string version;
  std::uint64_t sequence = 0;

  friend bool operator==(const Installed&, const Installed&) = default;
};

struct InstallState {
  std::optional<Installed> current;
  std::optional<Installed> previous;
  std::uint64_t highestSequence = 0;

  friend bool operator==(const InstallState&, const InstallState&) = default;
};

// A version folder name the launcher accepts: 64 to 110 characters of 0-9, a-f and "-".
bool is_valid_version_directory(std::string_view name);

// The empty state when state.json does not exist (or its existence cannot be tested).
Result<InstallState> load_install_state(const std::filesystem::path& root);
Status save_install_state(const std::filesystem::path& root, const InstallState& state);

// Compact JSON: {"current":...,"previous":...,"highestSequence":N}; previous only when present.
std::string serialize_install_state(const InstallState& state);

// One member whose value is an Installed object or null.
void write_installed_field(json::Writer& object, std::string_view key,
                           const std::optional<Installed>& installed);
// One member with an unsigned decimal integer value.
void write_u64_field(json::Writer& object, std::string_view key, std::uint64_t number);
// One member with the value true or false.
void write_bool_field(json::Writer& object, std::string_view key, bool flag);

// One current or previous value that is not null: an Installed in object or array form.
Result<Installed> parse_installed(const json::Value& value);

}  // namespace zelku
