#include "commands/launcher_update_commands.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "commands/command_args.hpp"
#include "commands/command_job.hpp"
#include "commands/messages.hpp"
#include "commands/self_updater.hpp"
#include "core/game_process_check.hpp"
#include "core/launcher_state.hpp"
#include "core/messages.hpp"
#include "core/operation_lock.hpp"
#include "engine/messages.hpp"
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

// The check's copy of the configuration. The library folder is not needed: the check also works
// while it is unavailable, so this skips the folder test of snapshot_context.
Result<ReleaseConfig> copy_config(LauncherState& state) {
  auto locked = state.context.lock();
  if (!locked) return sentence(kStateUnavailable);
  return (*locked)->config;
}

// The check's start on the runtime worker: its copy of the configuration and the updater for one
// feed request.
Result<std::unique_ptr<BuiltUpdater>> prepare_check(AppHandle& app, LauncherState& state) {
  Result<ReleaseConfig> config = copy_config(state);
  if (!config) return config.error();
  return build_updater(app, *config, UPDATE_CHECK_TIMEOUT, kLauncherUpdatesNotConfiguredInBuild);
}

// The check's network work: the offered version as a JSON string, or null.
JobOutcome offered_version(BuiltUpdater& updater) {
  Result<std::optional<LauncherUpdateOffer>> offer = updater.check();
  if (!offer) return updater_text(offer.error());
  if (!*offer) return std::string("null");
  json::Writer version;
  version.string(json::to_valid_utf8((*offer)->version));
  return std::move(version).text();
}

// What an install holds from its start checks until it replies or the application restarts.
struct InstallHold {
  OperationLock lock;
  OperationGuard guard;

  void release() {
    lock.release();
    guard.release();
  }
};

// After a successful install the application restarts: the call gets no reply, and its library
// lock and busy flag end with the process. What is parked here is never released or answered.
void park_until_restart(std::shared_ptr<void> held) {
  static std::mutex mutex;
  // Never destroyed: nothing parked may run its release at exit.
  static auto* parked = new std::vector<std::shared_ptr<void>>();
  std::lock_guard lock(mutex);
  parked->push_back(std::move(held));
}

// The install's last start checks on the runtime worker, under the library lock, and the updater
// for its requests.
Result<std::unique_ptr<BuiltUpdater>> prepare_install(AppHandle& app,
                                                      const LauncherContext& context) {
  if (is_game_running(context.root)) return sentence(kCloseGameBeforeLauncherUpdate);
  return build_updater(app, context.config, UPDATE_INSTALL_TIMEOUT, kLauncherUpdatesNotConfigured);
}

// The updater's network work and the install, run off the runtime workers: true once installed,
// false when nothing is offered.
Result<bool> download_and_install(AppHandle& app, BuiltUpdater& updater,
                                  const std::filesystem::path& root,
                                  const std::string& page_version) {
  Result<std::optional<LauncherUpdateOffer>> offer = updater.check();
  if (!offer) return updater_text(offer.error());
  if (!*offer) return false;
  if ((*offer)->version != page_version) return sentence(kLauncherVersionChanged);
  if ((*offer)->download_url.scheme() != "https") return LauncherError(https_download_url_error());

  std::uint64_t downloaded = 0;
  Result<std::string> package =
      updater.download(**offer, [&](std::size_t length, std::optional<std::uint64_t> declared) {
        downloaded += length;
        (void)emit_launcher_update_progress(
            app, {.downloaded = downloaded, .installing = false, .total = declared});
      });
  if (!package) return updater_text(package.error());
  if (is_game_running(root)) return sentence(kCloseGameBeforeLauncherUpdate);
  (void)emit_launcher_update_progress(
      app, {.downloaded = downloaded, .installing = true, .total = downloaded});
  if (Status installed = updater.install(*package); !installed)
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
    return LauncherError(std::string(engine::kProgressNotDelivered), LauncherError(failure.what()));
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
  Result<std::unique_ptr<BuiltUpdater>> updater = prepare_check(**app, **state);
  if (!updater) {
    guard->release();
    return answer(std::move(call.reply), updater.error());
  }
  // The job owns the flag: it is cleared when the job ends, before the reply.
  reply_after_job(services, call.name, std::move(call.reply),
                  [guard = hold(std::move(*guard)), updater = hold(std::move(*updater))] {
                    return offered_version(**updater);
                  });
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
  Result<OperationLock> lock = prepare_library(started->context.root);
  if (!lock) {
    started->guard.release();
    return std::move(call.reply).reject(lock.error().sentence());
  }
  auto held = hold(InstallHold{std::move(*lock), std::move(started->guard)});
  Result<std::unique_ptr<BuiltUpdater>> updater = prepare_install(**app, started->context);
  if (!updater) {
    held->release();
    return std::move(call.reply).reject(updater.error().sentence());
  }

  // Only the job and its continuation, on one pool thread in turn, touch this.
  auto restarting = std::make_shared<bool>(false);
  services.blocking.run(
      call.name,
      [app = *app, held = std::move(held), updater = hold(std::move(*updater)),
       root = started->context.root, version = std::move(*version), restarting]() -> JobOutcome {
        Result<bool> installed = download_and_install(*app, **updater, root, version);
        if (installed && *installed) {
          park_until_restart(held);
          app->request_restart();
          *restarting = true;
          return std::string();
        }
        held->release();
        if (!installed) return LauncherError(installed.error().sentence());
        return std::string("null");
      },
      [reply = hold(std::move(call.reply)), restarting](JobOutcome outcome) {
        if (*restarting) return park_until_restart(reply);
        answer(std::move(*reply), std::move(outcome));
      });
}

}  // namespace zelku
