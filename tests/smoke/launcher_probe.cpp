// The launcher with observation points, for the smoke tests only (never shipped). Environment:
//   ZELKU_PROBE_REPORT  file that receives one line per observation (required)
//   ZELKU_PROBE_CONFIG  launcher configuration document to use in place of the compiled-in one
//   ZELKU_PROBE_CA      certificate authorities the HTTP clients trust
//   ZELKU_PROBE_SCRIPT  script run in the page right after the bridge; it reports through
//                       window.webkit.messageHandlers.zelkuProbe.postMessage(text)
//   ZELKU_PROBE_HOLD    when set, the page is loaded only after SIGUSR1
//   ZELKU_PROBE_PICK    folder with which every folder picker is answered
#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/launcher_config.hpp"
#include "probe_picker.hpp"
#include "shell/gtk/launcher_run.hpp"

namespace {

int report_fd = -1;

void report(const std::string& line) {
  std::string text = line + "\n";
  // One write per line: O_APPEND keeps lines whole across threads.
  if (::write(report_fd, text.data(), text.size()) < 0) std::abort();
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    report(std::string("probe-error cannot read ") + path);
    std::exit(3);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const char* report_path = env("ZELKU_PROBE_REPORT");
  if (report_path == nullptr) return 3;
  report_fd = ::open(report_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (report_fd < 0) return 3;
  report("pid " + std::to_string(::getpid()));
  report(std::string("display ") + (env("DISPLAY") ? env("DISPLAY") : "") + " " +
         (env("XAUTHORITY") ? env("XAUTHORITY") : ""));

  static std::string config;
  zelku::RunOptions options;
  options.argv.assign(argv, argv + argc);
  options.config_document = zelku::embedded_launcher_config();
  if (const char* path = env("ZELKU_PROBE_CONFIG")) {
    config = read_file(path);
    options.config_document = config;
  }
  if (const char* ca = env("ZELKU_PROBE_CA")) options.client_options.ca_file = ca;
  if (const char* script = env("ZELKU_PROBE_SCRIPT"))
    options.hooks.extra_scripts.push_back(read_file(script));

  options.hooks.probe_message = [](std::string text) { report("page " + text); };
  options.hooks.navigation_blocked = [](std::string uri) { report("blocked " + uri); };
  options.hooks.window_shown = [] { report("window-shown"); };
  options.hooks.brought_to_front = [] { report("front"); };
  options.hooks.event_delivered = [](const std::string& event) { report("delivered " + event); };
  if (env("ZELKU_PROBE_HOLD") != nullptr) {
    options.hooks.defer_page_load = [](std::function<void()> load) {
      auto* held = new std::function<void()>(std::move(load));
      g_unix_signal_add(
          SIGUSR1,
          [](gpointer data) -> gboolean {
            auto* load = static_cast<std::function<void()>*>(data);
            report("page-released");
            (*load)();
            delete load;
            return G_SOURCE_REMOVE;
          },
          held);
      report("page-held");
    };
  }
  if (const char* folder = env("ZELKU_PROBE_PICK"))
    zelku::probe::answer_folder_pickers(folder, [](const std::string& line) { report(line); });
  return zelku::run(options);
}
