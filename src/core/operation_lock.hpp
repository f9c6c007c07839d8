// The cross-process library lock: an exclusive flock on operation.lock in the library folder,
// held for a whole install, launch, folder move or launcher update. Inside one process the busy
// flag already keeps a second operation out; this lock also keeps out other launcher processes.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/messages.hpp"
#include "platform/unique_fd.hpp"
#include "util/error.hpp"

namespace zelku {

inline constexpr std::string_view LOCK_FILE_NAME = "operation.lock";

// Owns the locked handle of operation.lock; closing it releases the lock. The handle is
// close-on-exec, so a started game never inherits it. The file is never written or deleted.
class OperationLock {
 public:
  explicit OperationLock(UniqueFd fd) : fd_(std::move(fd)) {}
  OperationLock(OperationLock&&) noexcept = default;
  OperationLock& operator=(OperationLock&&) noexcept = default;

  // Releases the lock before the owner goes away.
  void release() { fd_.reset(); }
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

// Creates the library folder with versions, staging and downloads, then takes the lock without
// waiting: a lock held elsewhere (this process included) is an immediate failure.
Result<OperationLock> prepare_library(const std::filesystem::path& root);

}  // namespace zelku
