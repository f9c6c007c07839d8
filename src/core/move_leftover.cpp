#include "core/move_leftover.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/move_record.hpp"
#include "platform/canonical_path.hpp"
#include "platform/path_guard.hpp"
#include "platform/small_file.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;

// A record is one path; anything longer than the system's path limit is not ours.
constexpr std::size_t MAX_RECORD_BYTES = PATH_MAX;

// "/" followed by parts separated by single "/", none of them "." or "..", the last a move's
// temporary name: the only shape the move writes. So the text means the same folder however it
// is resolved.
bool has_move_folder_shape(std::string_view text) {
  if (text.empty() || text.size() > MAX_RECORD_BYTES || text.front() != '/' ||
      text.find('\0') != std::string_view::npos)
    return false;
  std::string_view rest = text.substr(1);
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return is_move_temp_name(part);
    rest = rest.substr(slash + 1);
  }
}

// `path` without ".", ".." and trailing separators, for comparing parts.
fs::path comparable(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
  return normal;
}

bool overlaps_launcher_folders(const fs::path& folder, const fs::path& data_dir,
                               const fs::path& library) {
  const fs::path library_folder = comparable(library);
  return lies_inside(folder, library_folder) || lies_inside(library_folder, folder) ||
         lies_inside(comparable(data_dir), folder);
}

enum class Entry { folder, missing, other, unreachable };

// What is at `path`, links not followed; a missing entry whose parent cannot be seen (a drive that
// is not connected) is unreachable rather than missing.
Entry entry_at(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? Entry::folder : Entry::other;
  if (errno != ENOENT) return Entry::unreachable;
  struct stat parent {};
  if (::lstat(path.parent_path().c_str(), &parent) == 0 && S_ISDIR(parent.st_mode))
    return Entry::missing;
  return Entry::unreachable;
}

enum class Outcome { done, keep_record };

Outcome act_on_record(const std::string& text, const fs::path& data_dir, const fs::path& library) {
  if (!has_move_folder_shape(text)) return Outcome::done;
  const fs::path folder(text);
  if (overlaps_launcher_folders(folder, data_dir, library)) return Outcome::done;
  if (!ensure_no_symlink(folder)) return Outcome::done;
  switch (entry_at(folder)) {
    case Entry::missing:
    case Entry::other:
      return Outcome::done;
    case Entry::unreachable:
      return Outcome::keep_record;
    case Entry::folder:
      break;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return entry_at(folder) == Entry::missing ? Outcome::done : Outcome::keep_record;
}

}  // namespace

void remove_move_leftover(const fs::path& data_dir, const fs::path& library) {
  const fs::path record = data_dir / MOVE_RECORD_FILE_NAME;
  struct stat info {};
  if (::lstat(record.c_str(), &info) != 0) return;
  // A record that is a link is not trusted: the link goes, whatever it leads to stays.
  if (S_ISLNK(info.st_mode)) {
    ::unlink(record.c_str());
    return;
  }
  // The move writes a regular file; anything else there (a pipe would block the read) is left.
  if (!S_ISREG(info.st_mode) || !ensure_no_symlink(data_dir)) return;
  Result<std::string> text = read_file_capped(record, MAX_RECORD_BYTES);
  if (!text) return;
  if (act_on_record(*text, data_dir, library) == Outcome::done) remove_move_record(data_dir);
}

void start_move_leftover_removal(const fs::path& data_dir, const fs::path& library) {
  struct stat info {};
  if (::lstat((data_dir / MOVE_RECORD_FILE_NAME).c_str(), &info) != 0) return;
  // Taken here, before any command can start a move; a move that holds it owns the record.
  std::optional<MoveRecordPermit> permit = MoveRecordPermit::try_acquire();
  if (!permit) return;
  try {
    std::thread([permit = std::move(*permit), data_dir, library] {
      try {
        remove_move_leftover(data_dir, library);
      } catch (...) {
        // Out of memory at worst: the record stays for the next start.
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the record stays for the next start, and the permit is released.
  }
}

}  // namespace zelku
