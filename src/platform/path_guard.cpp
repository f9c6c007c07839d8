#include "platform/path_guard.hpp"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace zelku {
namespace {

// The path and each of its lexical ancestors, longest first. The working folder of a relative path
// is represented by the empty path, whose status query always fails.
std::vector<std::string> path_and_ancestors(const std::string& text) {
  std::vector<std::string> prefixes;
  std::string current;
  std::size_t pos = 0;
  if (!text.empty() && text.front() == '/') {
    current = "/";
    prefixes.push_back(current);
  }
  bool first = true;
  while (pos <= text.size()) {
    std::size_t slash = text.find('/', pos);
    if (slash == std::string::npos) slash = text.size();
    std::string_view part(text.data() + pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    // A leading "." of a relative path is a component; inner ones are not.
    bool leading_dot = first && current.empty() && part == ".";
    first = false;
    if (part == "." && !leading_dot) continue;
    if (!current.empty() && current.back() != '/') current += '/';
    current += part;
    prefixes.push_back(current);
  }
  std::vector<std::string> ordered(prefixes.rbegin(), prefixes.rend());
  return ordered;
}

bool is_symlink(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISLNK(info.st_mode);
}

}  // namespace

Status ensure_no_symlink(const std::filesystem::path& path) {
  for (const std::string& part : path_and_ancestors(path.native())) {
    if (is_symlink(part)) return LauncherError(std::string(kSymlinkRefused));
  }
  return {};
}

}  // namespace zelku
