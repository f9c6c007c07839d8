/*
 * Turns an InstallProgress into the compact JSON payload of the "install-progress" event and hands
 * it to the page's EventSink. serialize_install_progress writes the fields in struct order,
 * passing each string through to_valid_utf8. emit_install_progress turns an empty sink or any
 * thrown exception into a LauncherError. report_install_progress calls emit and drops that error,
 * so a progress failure cannot fail the work that reports it.
 */
#include "engine/install_progress.hpp"

#include <exception>
#include <utility>

#include "engine/messages.hpp"

namespace zelku::engine {

void write_message_field(json::Writer& writer, std::string_view message) {
  writer.key("message").string(json::to_valid_utf8(message));
}

std::string serialize_install_progress(const InstallProgress& progress) {
  json::Writer writer;
  writer.begin_object();
  writer.key("phase").string(json::to_valid_utf8(progress.phase));
  writer.key("completed").u64(progress.completed);
  writer.key("total").u64(progress.total);
  writer.key("downloaded").u64(progress.downloaded);
  writer.key("reused").u64(progress.reused);
  write_message_field(writer, progress.message);
  writer.end_object();
  return std::move(writer).text();
}

Status emit_install_progress(const EventSink& sink, InstallProgress progress) {
  if (!sink) return LauncherError(std::string(kNoProgressPage));
  try {
    sink(INSTALL_PROGRESS_EVENT, serialize_install_progress(progress));
  } catch (const std::exception& failure) {
    // The std::exception's what() text becomes the nested cause; the catch-all below has no text
    // to attach, so its error stands alone.
    return LauncherError(std::string(kProgressNotDelivered), LauncherError(failure.what()));
  } catch (...) {
    return LauncherError(std::string(kProgressNotDelivered));
  }
  return {};
}

void report_install_progress(const EventSink& sink, InstallProgress progress) {
  // Progress never decides the outcome of the work that reports it.
  (void)emit_install_progress(sink, std::move(progress));
}

}  // namespace zelku::engine
