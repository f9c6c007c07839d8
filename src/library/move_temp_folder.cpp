/*
 * Creates the move's temporary folder under a random name and records it in the data folder before
 * the folder exists, then removes both when the owner is destroyed. create holds the
 * MoveRecordPermit for the object's whole life and writes the record for each candidate name
 * before trying mkdir. It drops the record on every failing exit. The destructor removes the tree
 * unless renamed() was called, and drops the record only when nothing is left at the path.
 */
#include "library/move_temp_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "library/messages.hpp"
#include "platform/temp_entry.hpp"

namespace zelku {
namespace {

// Collisions are drawn again; after this many the last error stands.
constexpr int NAME_ATTEMPTS = 64;

// True only when lstat fails with ENOENT; any other error, such as a denied search, counts as
// still present, so the record is kept.
bool is_gone(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace

Result<MoveTempFolder> MoveTempFolder::create(const std::filesystem::path& parent,
                                              const std::filesystem::path& data_dir) {
  MoveRecordPermit permit = MoveRecordPermit::acquire();
  int code = 0;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    std::filesystem::path path = parent / (std::string(MOVE_TEMP_PREFIX) + random_name_suffix());
    // Recorded first: a process that ends right after the folder appears leaves it recorded.
    if (Status recorded = write_move_record(data_dir, path); !recorded) {
      // A failed record write drops the record before its own error passes on unchanged.
      remove_move_record(data_dir);
      return recorded.error();
    }
    if (::mkdir(path.c_str(), 0777) == 0)
      return MoveTempFolder(std::move(permit), data_dir, std::move(path));
    code = errno;
    // Only a name collision draws a new name; any other mkdir error ends the loop at once, and
    // after NAME_ATTEMPTS collisions the reported code is EEXIST.
    if (code != EEXIST) break;
  }
  remove_move_record(data_dir);
  return LauncherError(std::string(kMoveDestinationNotWritable), LauncherError::os(code));
}

MoveTempFolder::MoveTempFolder(MoveRecordPermit permit, std::filesystem::path data_dir,
                               std::filesystem::path path)
    : permit_(std::move(permit)), data_dir_(std::move(data_dir)), path_(std::move(path)) {}

MoveTempFolder::MoveTempFolder(MoveTempFolder&& other) noexcept
    : permit_(std::move(other.permit_)),
      data_dir_(std::move(other.data_dir_)),
      path_(std::move(other.path_)),
      renamed_(other.renamed_),
      owned_(other.owned_) {
  // The moved-from object no longer removes anything, so the folder and its record are cleaned up
  // exactly once.
  other.owned_ = false;
}

MoveTempFolder::~MoveTempFolder() {
  if (!owned_) return;
  if (!renamed_) {
    std::error_code ignored;
    // Removal errors are ignored; is_gone below decides whether the record stays.
    std::filesystem::remove_all(path_, ignored);
  }
  // Whatever could not be removed stays recorded for the next start.
  if (is_gone(path_)) remove_move_record(data_dir_);
}

}  // namespace zelku
