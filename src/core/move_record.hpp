// The folder move's record of its temporary folder: a small file in the data folder that names the
// hidden copy for as long as it may exist. A process that ends in the middle of a move (window
// closed, killed, power lost) runs no cleanup of its own; the record lets the next start find
// and remove what it left behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "util/error.hpp"

namespace zelku {

// The record holds the temporary folder's absolute path, its bytes exactly (no encoding: a path
// need not be valid UTF-8).
inline constexpr std::string_view MOVE_RECORD_FILE_NAME = "move-in-progress";
inline constexpr std::string_view MOVE_TEMP_PREFIX = ".zelku-move-";

// Whether `name` is MOVE_TEMP_PREFIX followed by exactly 6 characters of A-Z, a-z and 0-9.
bool is_move_temp_name(std::string_view name);

// The right to write, act on or remove the record, held by one owner at a time in the process:
// a move from before it records its folder until the record is gone, or the start-up removal of
// a leftover for its whole run. So a leftover is never removed while a move runs, and a move
// never records its folder while an older record is being acted on. Movable across threads.
class MoveRecordPermit {
 public:
  // Waits until the current owner lets go.
  static MoveRecordPermit acquire();
  // None when someone holds it.
  static std::optional<MoveRecordPermit> try_acquire();

  MoveRecordPermit(MoveRecordPermit&& other) noexcept;
  MoveRecordPermit& operator=(MoveRecordPermit&&) = delete;
  MoveRecordPermit(const MoveRecordPermit&) = delete;
  ~MoveRecordPermit();

 private:
  MoveRecordPermit() = default;
  bool held_ = true;
};

// Replaces the record with one naming `temp_folder`, through the durable atomic write; creates
// the data folder when it is missing. Errors pass unchanged (the symbolic-link refusal, the
// system's, the atomic write's).
Status write_move_record(const std::filesystem::path& data_dir,
                         const std::filesystem::path& temp_folder);

// Removes the record; a missing record is fine and other failures are ignored (a stale record
// names a folder that is gone, which the next start only clears).
void remove_move_record(const std::filesystem::path& data_dir);

}  // namespace zelku
