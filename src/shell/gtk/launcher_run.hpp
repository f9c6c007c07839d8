// run: the launcher program. Builds the AppContext on a thread with an 8 MiB stack, claims the
// single instance, opens window "main", runs the setup hook once and then the GTK event loop,
// answering the page's commands until the window closes or an exit is requested.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.hpp"
#include "shell/gtk/shell_window.hpp"
#include "shell/single_instance.hpp"

namespace zelku {

struct RunOptions {
  std::vector<std::string> argv;     // this start's command line (kept for a restart)
  std::string_view config_document;  // the compiled-in launcher configuration
  HttpClientOptions client_options;  // the launcher's HTTP client (a trusted CA file for demos)
  ShellHooks hooks;                  // none in the shipped program
};

// The process's exit status once the event loop has ended; start-up failures print their message
// on the standard error stream and return a failure status.
int run(const RunOptions& options);

class ShellApp;

// The window labelled "main", or null.
ShellWindow* find_main_window(ShellApp& app);

// A second start: brings window "main" back, shows and focuses it. Arguments and folder unused.
void on_second_instance(ShellApp& app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace zelku
