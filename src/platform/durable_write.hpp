// Durable file-system writes shared by the install engine, the state file and the folder move:
// whole-document replacement that survives a crash, folder trees and symbolic links.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/messages.hpp"
#include "util/error.hpp"

namespace zelku {

// Replaces `path` with `bytes` through a ".tmp" + 6 random characters file (mode 0600) in the same
// folder: written, flushed to the device, renamed over the target, then the folder is flushed.
// After a crash the old or the new document is on disk, never a mixture; on a failure before the
// rename the temporary file is removed and the old document is untouched.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Creates `path` and every missing parent (mode 0777 before the umask). Existing folders, also
// ones created concurrently, are fine. Errors are the system's, unchanged; no link check.
Status create_dir_tree(const std::filesystem::path& path);

// One symlink(2): `link` gets `target` stored unchanged. Never replaces an existing entry.
Status create_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

// Flushes a folder's entries (new names, renames) to the device.
Status sync_directory(const std::filesystem::path& folder);

// fsync(2) retried on EINTR; other failures are the system's error.
Status sync_descriptor(int fd);

}  // namespace zelku
