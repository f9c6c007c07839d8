/*
 * Implements the move record: a test for temporary move folder names, a process-wide one-slot
 * semaphore behind MoveRecordPermit, and writing or unlinking the record file in the data folder.
 * A permit exists only once the semaphore is taken, and a move passes its single release on to the
 * new permit. Writing refuses a symbolic link at the data folder, creates the folder, then writes
 * the temporary folder's native path bytes atomically.
 */
#include "core/move_record.hpp"

#include <unistd.h>

#include <semaphore>
#include <string>

#include "platform/durable_write.hpp"
#include "platform/path_guard.hpp"

namespace zelku {
namespace {

// ".zelku-move-" is 12 characters, so a valid name is exactly 18.
constexpr std::size_t MOVE_TEMP_SUFFIX_LENGTH = 6;

// One per process: the data folder, and with it the record, belongs to the single running copy.
std::binary_semaphore& record_permit() {
  // A function-local static is initialised once even under concurrent first calls; a count of 1
  // admits one holder.
  static std::binary_semaphore permit{1};
  return permit;
}

bool is_name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_move_temp_name(std::string_view name) {
  // The length test comes first, so the suffix examined below is exactly 6 characters.
  if (name.size() != MOVE_TEMP_PREFIX.size() + MOVE_TEMP_SUFFIX_LENGTH ||
      !name.starts_with(MOVE_TEMP_PREFIX))
    return false;
  for (char c : name.substr(MOVE_TEMP_PREFIX.size()))
    if (!is_name_character(c)) return false;
  return true;
}

MoveRecordPermit MoveRecordPermit::acquire() {
  record_permit().acquire();
  return MoveRecordPermit();
}

std::optional<MoveRecordPermit> MoveRecordPermit::try_acquire() {
  if (!record_permit().try_acquire()) return std::nullopt;
  return MoveRecordPermit();
}

MoveRecordPermit::MoveRecordPermit(MoveRecordPermit&& other) noexcept : held_(other.held_) {
  // The moved-from permit no longer releases, so the semaphore is released once per acquire.
  other.held_ = false;
}

MoveRecordPermit::~MoveRecordPermit() {
  if (held_) record_permit().release();
}

Status write_move_record(const std::filesystem::path& data_dir,
                         const std::filesystem::path& temp_folder) {
  if (Status guarded = ensure_no_symlink(data_dir); !guarded) return guarded;
  if (Status made = create_dir_tree(data_dir); !made) return made;
  // The record's content is the path's raw bytes, with no encoding applied.
  return write_file_atomically(data_dir / MOVE_RECORD_FILE_NAME, temp_folder.native());
}

void remove_move_record(const std::filesystem::path& data_dir) {
  ::unlink((data_dir / MOVE_RECORD_FILE_NAME).c_str());
}

}  // namespace zelku
