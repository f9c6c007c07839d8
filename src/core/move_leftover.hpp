// Removing at start-up the temporary folder of a folder move that never finished: the process
// ended while copying (the window was closed, it was killed, the power failed), so the folder's
// own guard never ran. The move's record (lib/move_record.hpp) names the folder.
#pragma once

#include <filesystem>

namespace zelku {

// Acts on the record in `data_dir`; the caller holds the MoveRecordPermit. The recorded folder is
// removed with everything in it (links are removed, never followed) only when the record is one
// absolute path without empty, "." or ".." parts whose last part is a move's temporary name, no
// part of it is a symbolic link, it is a folder itself, and it neither holds nor lies inside
// `library` and holds no part of `data_dir`. A record that breaks a rule, or is a link, is
// removed and nothing else is touched. A record naming a missing folder whose parent exists (the
// move finished or failed after the rename) is removed; one whose folder or parent cannot be
// reached now (a drive that is not connected) or that could not be removed whole is kept for a
// later start. Never fails: every problem leaves things as they are.
void remove_move_leftover(const std::filesystem::path& data_dir,
                          const std::filesystem::path& library);

// Start-up: when the data folder holds a record and no move holds the permit, runs
// remove_move_leftover on a thread of its own, so a large leftover never delays the start; the
// permit is taken here and handed to that thread. Without a record this is one status query.
void start_move_leftover_removal(const std::filesystem::path& data_dir,
                                 const std::filesystem::path& library);

}  // namespace zelku
