/*
 * Finds the per-user data folder by the XDG rule. user_data_home reads HOME and asks the password
 * database only when HOME is missing, empty or relative. It passes that home and XDG_DATA_HOME to
 * xdg_data_home, which takes the first absolute value. launcher_data_dir appends the identifier or
 * passes the error on.
 */
#include "platform/user_data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zelku {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home_from_password_database() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system gives no size hint, and then 16384 bytes are used.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr)
    return std::nullopt;
  return std::string(found->pw_dir);
}

// Example: "/home/x" passes, while "" and "home/x" fail, so they count as no value at all.
bool is_absolute(const std::optional<std::string>& text) {
  return text.has_value() && !text->empty() && text->front() == '/';
}

}  // namespace

Result<std::filesystem::path> xdg_data_home(const std::optional<std::string>& xdg_data_home_var,
                                            const std::optional<std::string>& home) {
  if (is_absolute(xdg_data_home_var)) return std::filesystem::path(*xdg_data_home_var);
  if (is_absolute(home)) return std::filesystem::path(*home) / ".local" / "share";
  // Reached when neither value is absolute, for example an unset XDG_DATA_HOME together with a
  // relative home.
  return LauncherError(std::string(kHomeUnknown));
}

Result<std::filesystem::path> user_data_home() {
  std::optional<std::string> home = environment("HOME");
  if (!is_absolute(home)) home = home_from_password_database();
  return xdg_data_home(environment("XDG_DATA_HOME"), home);
}

Result<std::filesystem::path> launcher_data_dir(std::string_view identifier) {
  Result<std::filesystem::path> base = user_data_home();
  if (!base) return base.error();
  return *base / identifier;
}

}  // namespace zelku
