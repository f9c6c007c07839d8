// The "install-progress" event: how far an install (or a library folder move) has come, sent to
// the page as compact JSON. Progress is best effort: no sender lets a failed delivery stop its
// work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/json_writer.hpp"

namespace zelku::engine {

// Delivers one named event with its JSON payload to the page. The shell supplies the real one;
// tests pass a recorder. An empty sink means no page is open.
using EventSink = std::function<void(std::string_view event, const std::string& payload_json)>;

inline constexpr std::string_view INSTALL_PROGRESS_EVENT = "install-progress";

inline constexpr std::string_view PHASE_CHECKING = "checking";
inline constexpr std::string_view PHASE_INSTALLING = "installing";
inline constexpr std::string_view PHASE_COMPLETE = "complete";
inline constexpr std::string_view PHASE_MOVING = "moving";

// Members in the order of the JSON keys; counters are byte counts.
struct InstallProgress {
  std::string phase;
  std::uint64_t completed = 0;
  std::uint64_t total = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t reused = 0;
  std::string message;
};

// The last member of the payload: "message" with its escaped text (invalid UTF-8 becomes U+FFFD).
void write_message_field(json::Writer& writer, std::string_view message);

// {"phase":…,"completed":…,"total":…,"downloaded":…,"reused":…,"message":…}
std::string serialize_install_progress(const InstallProgress& progress);

// Sends the event; a missing page or a failing delivery comes back as an error.
Status emit_install_progress(const EventSink& sink, InstallProgress progress);

// Sends the event and ignores any failure.
void report_install_progress(const EventSink& sink, InstallProgress progress);

}  // namespace zelku::engine
