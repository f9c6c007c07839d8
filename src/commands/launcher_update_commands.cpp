#include "commands/launcher_update_commands.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "commands/command_args.hpp"
#include "commands/command_job.hpp"
#include "commands/self_updater.hpp"
#include "core/game_process_check.hpp"
#include "core/launcher_state.hpp"
#include "core/messages.hpp"
#include "core/operation_lock.hpp"
#include "util/json_writer.hpp"
#include "util/url.hpp"

namespace zelku {
namespace {

LauncherError sentence(std::string_view text) { return LauncherError(std::string(text)); }

// The self-updater's failures reach the page as its whole text.
LauncherError updater_text(const LauncherError& error) { return LauncherError(error.render()); }

// A fresh updater for one request; `not_configured` is the command's own text for a build without
// launcher updates.
Result<std::unique_ptr<BuiltUpdater>> build_updater(AppHandle& app, const ReleaseConfig& config,
                                                    std::chrono::milliseconds timeout,
                                                    std::string_view not_configured) {
  SelfUpdater* plugin = app.self_updater();
  if (!config.launcherUpdate || plugin == nullptr) return sentence(not_configured);
  Result<Url> endpoint = Url::parse(config.launcherUpdate->endpoint);
  if (!endpoint) return sentence(kInvalidLauncherUpdateEndpoint);
  Result<std::unique_ptr<BuiltUpdater>> built =
      plugin->build({.timeout = timeout,
                     .public_key = config.launcherUpdate->publicKey,
                     .endpoints = {std::move(*endpoint)}});
  if (!built) return updater_text(built.error());
  return built;
}

Result<std::optional<std::string>> check_for_update(AppHandle& app, LauncherState& state) {
  std::optional<ReleaseConfig> config;
  {
    // The library folder is not needed: the check also works while it is unavailable.
    auto locked = state.context.lock();
    if (!locked) return sentence(kStateUnavailable);
    config = (*locked)->config;
  }
  Result<std::unique_ptr<BuiltUpdater>> updater =
      build_updater(app, *config, UPDATE_CHECK_TIMEOUT, kLauncherUpdatesNotConfiguredInBuild);
  if (!updater) return updater.error();
  Result<std::optional<LauncherUpdateOffer>> offer = (*updater)->check();
  if (!offer) return updater_text(offer.error());
  if (!*offer) return std::optional<std::string>();
  return std::optional<std::string>((*offer)->version);
}

// After a successful install the application restarts: the call gets no reply, and its library
// lock and busy flag end with the process. They are parked here, never released or answered.
struct RestartPending {
  CommandReply reply;
  OperationLock lock;
  OperationGuard guard;
};

void park_until_restart(RestartPending pending) {
  static std::mutex mutex;
  // Never destroyed: nothing parked may run its release at exit.
  static auto* parked = new std::vector<RestartPending>();
  std::lock_guard lock(mutex);
  parked->push_back(std::move(pending));
}

// Steps 5 to 14 under the library lock: true once installed, false when nothing is offered.
Result<bool> download_and_install(AppHandle& app, const LauncherContext& context,
                                  const std::string& page_version) {
  if (is_game_running(context.root)) return sentence(kCloseGameBeforeLauncherUpdate);
  Result<std::unique_ptr<BuiltUpdater>> updater =
      build_updater(app, context.config, UPDATE_INSTALL_TIMEOUT, kLauncherUpdatesNotConfigured);
  if (!updater) return updater.error();
  Result<std::optional<LauncherUpdateOffer>> offer = (*updater)->check();
  if (!offer) return updater_text(offer.error());
  if (!*offer) return false;
  if ((*offer)->version != page_version) return sentence(kLauncherVersionChanged);
  if ((*offer)->download_url.scheme() != "https") return LauncherError(https_download_url_error());

  std::uint64_t downloaded = 0;
  Result<std::string> package =
      (*updater)->download(**offer, [&](std::size_t length, std::optional<std::uint64_t> declared) {
        downloaded += length;
        (void)emit_launcher_update_progress(
            app, {.downloaded = downloaded, .installing = false, .total = declared});
      });
  if (!package) return updater_text(package.error());
  if (is_game_running(context.root)) return sentence(kCloseGameBeforeLauncherUpdate);
  (void)emit_launcher_update_progress(
      app, {.downloaded = downloaded, .installing = true, .total = downloaded});
  if (Status installed = (*updater)->install(*package); !installed)
    return updater_text(installed.error());
  return true;
}

}  // namespace

std::string serialize_launcher_update_progress(const LauncherUpdateProgress& progress) {
  json::Writer writer;
  writer.begin_object();
  writer.key("downloaded").u64(progress.downloaded);
  writer.key("installing").boolean(progress.installing);
  writer.key("total");
  if (progress.total) {
    writer.u64(*progress.total);
  } else {
    writer.null();
  }
  writer.end_object();
  return std::move(writer).text();
}

Status emit_launcher_update_progress(AppHandle& app, const LauncherUpdateProgress& progress) {
  try {
    app.emit(LAUNCHER_UPDATE_PROGRESS_EVENT, serialize_launcher_update_progress(progress));
  } catch (const std::exception& failure) {
    return LauncherError("Progress could not be delivered.", LauncherError(failure.what()));
  }
  return {};
}

std::string https_download_url_error() { return std::string(kLauncherUpdateNeedsHttps); }

void check_launcher_update_task(const CommandServices& services, CommandCall call) {
  auto app = application_handle(call);
  if (!app) return answer(std::move(call.reply), app.error());
  auto state = shared_value<LauncherState>(services.registry, call.name, "state");
  if (!state) return answer(std::move(call.reply), state.error());
  std::optional<OperationGuard> guard =
      OperationGuard::try_acquire((*state)->launcher_check_running);
  if (!guard) return std::move(call.reply).reject(std::string(kLauncherCheckRunning));
  Result<std::optional<std::string>> offered = check_for_update(**app, **state);
  guard->release();
  if (!offered) return answer(std::move(call.reply), offered.error());
  if (!*offered) return std::move(call.reply).resolve("null");
  json::Writer version;
  version.string(json::to_valid_utf8(**offered));
  std::move(call.reply).resolve(std::move(version).text());
}

void install_launcher_update_task(const CommandServices& services, CommandCall call) {
  auto app = application_handle(call);
  if (!app) return answer(std::move(call.reply), app.error());
  auto state = shared_value<LauncherState>(services.registry, call.name, "state");
  if (!state) return answer(std::move(call.reply), state.error());
  Result<std::string> version = CommandArgs(call.name, call.args_json).required_text("version");
  if (!version) return answer(std::move(call.reply), version.error());
  Result<StartedOperation> started = start_operation(**state);
  if (!started) return answer(std::move(call.reply), started.error());
  OperationGuard& guard = started->guard;
  Result<OperationLock> lock = prepare_library(started->context.root);
  if (!lock) {
    guard.release();
    return std::move(call.reply).reject(lock.error().sentence());
  }

  Result<bool> installed = download_and_install(**app, started->context, *version);
  if (installed && *installed) {
    (*app)->request_restart();
    return park_until_restart({std::move(call.reply), std::move(*lock), std::move(guard)});
  }
  lock->release();
  guard.release();
  if (!installed) return std::move(call.reply).reject(installed.error().sentence());
  std::move(call.reply).resolve("null");
}

}  // namespace zelku
