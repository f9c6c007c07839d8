/*
 * Runs install_game and check_release. Each task resolves the shared state and makes its start
 * checks on the calling task, then hands its slow work to one BlockingPool job. That job releases
 * its busy flag before turning the result into the reply. install_game takes the general operation
 * flag through start_operation. check_release refuses while that flag is set and takes a separate
 * release-check flag, so a second check is refused as well. Failures inside both jobs are written
 * to launcher.log, and the logged text is the reply.
 */
#include "commands/install_commands.hpp"

#include <set>
#include <utility>

#include "commands/command_args.hpp"
#include "commands/command_job.hpp"
#include "commands/messages.hpp"
#include "core/messages.hpp"
#include "engine/install_pipeline.hpp"
#include "engine/release_fetch.hpp"

namespace zelku {

std::uint64_t release_download_bytes(const engine::Manifest& manifest) {
  // The set holds views into the manifest's hash strings; they stay valid because the manifest
  // outlives this loop.
  std::set<std::string_view> seen;
  std::uint64_t total = 0;
  for (const engine::GameFile& file : manifest.files) {
    for (const engine::Chunk& chunk : file.chunks) {
      // A chunk whose downloadSha256 was already seen adds nothing. Chunks with hashes A, A, B and
      // sizes 10, 10, 5 give 15, not 25.
      if (seen.insert(chunk.downloadSha256).second) total += chunk.downloadSize;
    }
  }
  return total;
}

ReleaseCheck make_release_check(const engine::Manifest& manifest, const InstallState& state) {
  return ReleaseCheck{
      .version = manifest.version,
      .sequence = manifest.sequence,
      .notes = manifest.notes,
      .totalBytes = manifest.totalBytes,
      .downloadBytes = release_download_bytes(manifest),
      .updateAvailable = !state.current || state.current->sequence < manifest.sequence,
  };
}

void write_release_check_json(json::Writer& writer, const ReleaseCheck& check) {
  writer.begin_object();
  // Version and notes pass through to_valid_utf8 because the writer emits them as JSON strings.
  writer.key("version").string(json::to_valid_utf8(check.version));
  write_u64_field(writer, "sequence", check.sequence);
  writer.key("notes").string(json::to_valid_utf8(check.notes));
  write_u64_field(writer, "totalBytes", check.totalBytes);
  write_u64_field(writer, "downloadBytes", check.downloadBytes);
  write_bool_field(writer, "updateAvailable", check.updateAvailable);
  writer.end_object();
}

std::string serialize_release_check(const ReleaseCheck& check) {
  json::Writer writer;
  write_release_check_json(writer, check);
  return std::move(writer).text();
}

Result<engine::GameStatus> install_game(const LauncherContext& context,
                                        const engine::EventSink& events) {
  Result<engine::GameStatus> status = engine::install_release(context, events);
  if (!status) return log_failure(context.root, status.error());
  return status;
}

Result<ReleaseCheck> check_release(const LauncherContext& context) {
  Result<engine::VerifiedRelease> release = engine::fetch_release(context);
  if (!release) return log_failure(context.root, release.error());
  const engine::Manifest manifest = std::move(release->manifest);
  Result<InstallState> state = load_install_state(context.root);
  // A release fetched and verified still fails the check when state.json cannot be loaded, and
  // that failure is logged too.
  if (!state) return log_failure(context.root, state.error());
  return make_release_check(manifest, *state);
}

void install_game_task(const CommandServices& services, CommandCall call) {
  auto app = application_handle(call);
  if (!app) return answer(std::move(call.reply), app.error());
  auto state = shared_value<LauncherState>(services.registry, call.name, "state");
  if (!state) return answer(std::move(call.reply), state.error());
  Result<StartedOperation> operation = start_operation(**state);
  if (!operation) return answer(std::move(call.reply), operation.error());
  // The sink captures the application handle by shared pointer, so progress can be emitted from
  // the pool thread while the job holds it.
  engine::EventSink events = [app = *app](std::string_view event, const std::string& payload) {
    app->emit(event, payload);
  };
  reply_after_job(services, call.name, std::move(call.reply),
                  [context = std::move(operation->context), events = std::move(events),
                   guard = hold(std::move(operation->guard))]() -> JobOutcome {
                    Result<engine::GameStatus> status = install_game(context, events);
                    // The guard is released before the outcome is inspected, so the busy flag
                    // clears on success and failure alike, before the reply is sent.
                    guard->release();
                    if (!status) return status.error();
                    return engine::serialize_game_status(*status);
                  });
}

void check_release_task(const CommandServices& services, CommandCall call) {
  auto state = shared_value<LauncherState>(services.registry, call.name, "state");
  if (!state) return answer(std::move(call.reply), state.error());
  // Checked before the check flag, so that during an operation the reply is kOperationRunning
  // rather than the update-check-running text.
  if ((*state)->operation_running->load()) {
    return std::move(call.reply).reject(std::string(kOperationRunning));
  }
  std::optional<OperationGuard> guard =
      OperationGuard::try_acquire((*state)->release_check_running);
  if (!guard) return std::move(call.reply).reject(std::string(kUpdateCheckRunning));
  Result<LauncherContext> context = snapshot_context(**state);
  if (!context) {
    // The flag taken by try_acquire must be cleared here, since no job will run to release it.
    guard->release();
    return answer(std::move(call.reply), context.error());
  }
  reply_after_job(services, call.name, std::move(call.reply),
                  [context = std::move(*context), guard = hold(std::move(*guard))]() -> JobOutcome {
                    Result<ReleaseCheck> check = check_release(context);
                    guard->release();
                    if (!check) return check.error();
                    return serialize_release_check(*check);
                  });
}

}  // namespace zelku
