// The launcher's shared state: the per-user data folder, the current LauncherContext behind one
// breakable mutex, and the busy flags that admit one operation (or check) at a time. Commands work
// on private copies of the context (snapshot_context), so the mutex is held only for the copy.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_registry.hpp"
#include "core/breakable_mutex.hpp"
#include "core/launcher_config.hpp"
#include "core/messages.hpp"
#include "net/http_client.hpp"
#include "util/error.hpp"

namespace zelku {

inline constexpr std::string_view DEFAULT_LIBRARY_NAME = "library";

// What every operation needs. A copy owns its root, config and platform and shares the client and
// the pause flag with the context it was copied from.
struct LauncherContext {
  std::filesystem::path root;  // the library folder
  ReleaseConfig config;
  std::string platform;  // the PlatformKey
  std::shared_ptr<HttpClient> http_client;
  std::shared_ptr<std::atomic<bool>> paused;
};

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

struct LauncherState {
  LauncherState(std::filesystem::path data_dir, LauncherContext context);

  std::filesystem::path data_dir;
  // Replaced whole only by the folder move; held only to copy or replace.
  BreakableMutex<LauncherContext> context;
  SharedFlag operation_running;
  SharedFlag release_check_running;
  SharedFlag launcher_check_running;
};

// Holds one busy flag that its owner set from false to true; clears it when released or destroyed.
class OperationGuard {
 public:
  // Sets `flag` from false to true in one step; none when it was already set.
  static std::optional<OperationGuard> try_acquire(SharedFlag flag);

  OperationGuard(OperationGuard&& other) noexcept;
  OperationGuard& operator=(OperationGuard&& other) noexcept;
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;
  ~OperationGuard();

  void release();

 private:
  explicit OperationGuard(SharedFlag flag) : flag_(std::move(flag)) {}
  SharedFlag flag_;
};

// A context with a new HTTP client (built from `client_options`; the defaults are the launcher's
// settings) and a new pause flag.
Result<LauncherContext> build_launcher_context(std::filesystem::path root, ReleaseConfig config,
                                               std::string platform,
                                               const HttpClientOptions& client_options = {});

// Registers the state; a state registered before stays and `state` is discarded.
void manage_launcher_state(AppRegistry& app, std::shared_ptr<LauncherState> state);

LauncherContext clone_launcher_context(const LauncherContext& context);

// A private copy of the current context. A chosen library folder (any folder but the default
// "<data_dir>/library") must exist as a directory, links followed.
Result<LauncherContext> snapshot_context(LauncherState& state);

// Admits one long operation: sets operation_running and clears the shared pause flag.
Result<OperationGuard> begin_operation(LauncherState& state);

// Path equality by components: repeated and trailing separators and inner "." do not count.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zelku
