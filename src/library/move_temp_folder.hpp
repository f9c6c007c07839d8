// The folder move's temporary folder beside the destination, recorded in the data folder from
// before it exists until it is gone or renamed into place. Its owner removes it on every exit of
// a running move; the record covers the exits that run no code (see lib/move_leftover.hpp).
#pragma once

#include <filesystem>

#include "core/move_record.hpp"
#include "util/error.hpp"

namespace zelku {

class MoveTempFolder {
 public:
  // Waits for the MoveRecordPermit (a leftover of an earlier move may still be being removed),
  // then, for a fresh name in `parent`, writes the record and creates the folder (mode 0777
  // before the umask). Errors of the record pass unchanged; a folder that cannot be created gives
  // "The destination folder is not writable." over the system's error.
  static Result<MoveTempFolder> create(const std::filesystem::path& parent,
                                       const std::filesystem::path& data_dir);
  MoveTempFolder(MoveTempFolder&& other) noexcept;
  MoveTempFolder& operator=(MoveTempFolder&&) = delete;
  MoveTempFolder(const MoveTempFolder&) = delete;
  // Removes the folder with everything in it (links removed, never followed) unless it was
  // renamed, then the record once nothing is left under the recorded name.
  ~MoveTempFolder();

  const std::filesystem::path& path() const { return path_; }
  // The folder now lives on under the destination's name.
  void renamed() { renamed_ = true; }

 private:
  MoveTempFolder(MoveRecordPermit permit, std::filesystem::path data_dir,
                 std::filesystem::path path);

  MoveRecordPermit permit_;
  std::filesystem::path data_dir_;
  std::filesystem::path path_;
  bool renamed_ = false;
  bool owned_ = true;
};

}  // namespace zelku
