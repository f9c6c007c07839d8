/*
 * Implements the shared launcher state and its busy flags. Each flag is a shared atomic bool:
 * OperationGuard sets it by compare-exchange and clears it when released or destroyed.
 * snapshot_context copies the context under its lock and checks the library folder only after
 * unlocking. begin_operation takes a snapshot, then the operation flag, then clears the shared
 * pause flag. same_path compares paths by the parts that components splits them into.
 */
#include "core/launcher_state.hpp"

#include <sys/stat.h>

#include <vector>

namespace zelku {
namespace {

SharedFlag new_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Splits a path on '/' for comparison. For example, "/a//b/./c/" gives {"/", "a", "b", "c"}.
std::vector<std::string> components(const std::string& text) {
  std::vector<std::string> parts;
  // The leading "/" is its own part, so "/a" and "a" never compare equal.
  if (!text.empty() && text.front() == '/') parts.emplace_back("/");
  std::size_t pos = 0;
  // Using <= also reads the text after the last slash; a trailing slash yields an empty part,
  // which is skipped.
  while (pos <= text.size()) {
    std::size_t slash = text.find('/', pos);
    if (slash == std::string::npos) slash = text.size();
    std::string part = text.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    // "." is dropped only after a first part exists, so "./x" keeps its leading ".".
    if (part == "." && !parts.empty()) continue;
    parts.push_back(std::move(part));
  }
  return parts;
}

// A path with a NUL byte names nothing: the system would see only the text before it.
bool is_existing_directory(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

LauncherState::LauncherState(std::filesystem::path data_dir, LauncherContext context)
    : data_dir(std::move(data_dir)),
      context(std::move(context)),
      operation_running(new_flag()),
      release_check_running(new_flag()),
      launcher_check_running(new_flag()) {}

std::optional<OperationGuard> OperationGuard::try_acquire(SharedFlag flag) {
  bool expected = false;
  // Only the caller that finds false sets true; every concurrent caller after it gets nullopt.
  if (!flag->compare_exchange_strong(expected, true)) return std::nullopt;
  return OperationGuard(std::move(flag));
}

// The moved-from guard is left with a null flag, so its destructor clears nothing.
OperationGuard::OperationGuard(OperationGuard&& other) noexcept : flag_(std::move(other.flag_)) {}

OperationGuard& OperationGuard::operator=(OperationGuard&& other) noexcept {
  if (this != &other) {
    // The flag this guard already holds is cleared before it takes the other guard's flag.
    release();
    flag_ = std::move(other.flag_);
  }
  return *this;
}

OperationGuard::~OperationGuard() { release(); }

void OperationGuard::release() {
  // The flag is cleared before the pointer is dropped, so a second release or the destructor does
  // nothing.
  if (flag_) flag_->store(false);
  flag_.reset();
}

Result<LauncherContext> build_launcher_context(std::filesystem::path root, ReleaseConfig config,
                                               std::string platform,
                                               const HttpClientOptions& client_options) {
  Result<std::shared_ptr<HttpClient>> client = HttpClient::create(client_options);
  if (!client) return client.error();
  return LauncherContext{.root = std::move(root),
                         .config = std::move(config),
                         .platform = std::move(platform),
                         .http_client = std::move(*client),
                         .paused = new_flag()};
}

void manage_launcher_state(AppRegistry& app, std::shared_ptr<LauncherState> state) {
  app.manage(std::move(state));
}

// Copying shares http_client and paused through their shared_ptrs and copies the rest.
LauncherContext clone_launcher_context(const LauncherContext& context) { return context; }

Result<LauncherContext> snapshot_context(LauncherState& state) {
  std::optional<LauncherContext> copy;
  {
    auto locked = state.context.lock();
    // A lock that cannot be had gives kStateUnavailable.
    if (!locked) return LauncherError(std::string(kStateUnavailable));
    copy = clone_launcher_context(**locked);
  }
  // The default library is accepted without an existence check. Comparison uses same_path, so
  // "<data_dir>/library/" also counts as the default.
  if (same_path(copy->root, state.data_dir / DEFAULT_LIBRARY_NAME)) return std::move(*copy);
  // This stat runs after the lock is released, so a slow drive does not hold the mutex.
  if (!is_existing_directory(copy->root)) return LauncherError(std::string(kFolderUnavailable));
  return std::move(*copy);
}

Result<OperationGuard> begin_operation(LauncherState& state) {
  Result<LauncherContext> context = snapshot_context(state);
  if (!context) return context.error();
  // The flag is taken only after the snapshot succeeds, so a failed snapshot never leaves it set.
  std::optional<OperationGuard> guard = OperationGuard::try_acquire(state.operation_running);
  if (!guard) return LauncherError(std::string(kOperationRunning));
  // paused is shared with the context in the state, so clearing it here clears it for every copy.
  context->paused->exchange(false);
  return std::move(*guard);
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a.native()) == components(b.native());
}

}  // namespace zelku
