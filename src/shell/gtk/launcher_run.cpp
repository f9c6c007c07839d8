#include "shell/gtk/launcher_run.hpp"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "core/app_registry.hpp"
#include "core/setup.hpp"
#include "platform/platform_key.hpp"
#include "platform/user_data_dir.hpp"
#include "shell/app_config.hpp"
#include "shell/app_context.hpp"
#include "shell/executable_replacement.hpp"
#include "shell/gtk/gtk_app_handle.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/launcher_commands.hpp"
#include "shell/launcher_updater.hpp"
#include "shell/messages.hpp"
#include "shell/page_bridge.hpp"
#include "util/sentence.hpp"

namespace zelku {

namespace {

constexpr std::size_t CONTEXT_STACK = 8 * 1024 * 1024;
constexpr int CONTEXT_CRASHED = 101;

void print_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

struct ContextJob {
  std::optional<AssetTable> assets;
  std::string_view config_document;
  std::optional<AppContext> result;
  std::string fault;
};

void* build_context_on_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->result.emplace(build_application_context(std::move(*job->assets), job->config_document));
  } catch (const std::exception& error) {
    job->fault = error.what();
  } catch (...) {
    job->fault = kUnknownFault;
  }
  return nullptr;
}

// Builds the AppContext on its own thread with an 8 MiB stack; a crash there ends the process
// with status 101.
AppContext build_context(AssetTable assets, std::string_view config_document) {
  ContextJob job{std::move(assets), config_document, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, CONTEXT_STACK);
  pthread_t thread;
  int started = pthread_create(&thread, &attributes, build_context_on_thread, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    print_line(fill_in(kContextThreadNotStarted, {os_error_text(started)}));
    std::_Exit(CONTEXT_CRASHED);
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    print_line(fill_in(kContextThreadCrashed, {job.fault}));
    std::_Exit(CONTEXT_CRASHED);
  }
  return std::move(*job.result);
}

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  // Nothing waits for running commands: closing the window ends the launcher at once, and an
  // interrupted install resumes on the next start.
  ::_exit(code);
}

}  // namespace

class ShellApp {
 public:
  ShellApp(const AppContext& context, const RunOptions& options)
      : context(context), options(options) {}

  const AppContext& context;
  const RunOptions& options;
  AppRegistry registry;
  std::unique_ptr<ShellWindow> window;
  std::atomic<ShellWindow*> main_window{nullptr};
  std::shared_ptr<GtkAppHandle> handle;
  std::unique_ptr<LauncherCommands> commands;
  std::unique_ptr<PageBridge> bridge;
  int exit_code = 0;
};

ShellWindow* find_main_window(ShellApp& app) { return app.main_window.load(); }

void on_second_instance(ShellApp& app, const std::vector<std::string>&, const std::string&) {
  if (find_main_window(app) == nullptr) return;
  // Three separate requests, in this order; each finds the window again, as it may be gone.
  post_to_main([&app] {
    if (ShellWindow* window = find_main_window(app)) window->unminimize();
  });
  post_to_main([&app] {
    if (ShellWindow* window = find_main_window(app)) window->show();
  });
  post_to_main([&app] {
    if (ShellWindow* window = find_main_window(app)) window->focus();
  });
}

int run(const RunOptions& options) {
  AppContext context = build_context(compiled_in_assets(), options.config_document);
  ShellApp app(context, options);

  Result<std::filesystem::path> data_dir = launcher_data_dir(APP_IDENTIFIER);
  std::optional<std::filesystem::path> data;
  if (data_dir) data = *data_dir;

  char cwd[4096] = "";
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  SecondStart self{options.argv, cwd};
  // Only a folder of this user's own: a runtime folder that others may write (or that is not the
  // user's) would let another user's listener take the second start.
  std::optional<std::filesystem::path> instance_folder = private_runtime_folder();
  if (!instance_folder) instance_folder = data;
  if (!instance_folder) {
    print_line(fill_in(kCouldNotInitialize, {data_dir.error().render()}));
    return EXIT_FAILURE;
  }
  Result<std::unique_ptr<SingleInstanceGuard>> guard = SingleInstanceGuard::acquire(
      *instance_folder, self,
      [&app](SecondStart start) { on_second_instance(app, start.args, start.cwd); });
  if (!guard) {
    print_line(fill_in(kCouldNotInitialize, {guard.error().render()}));
    return EXIT_FAILURE;
  }
  if (*guard == nullptr) return EXIT_SUCCESS;  // the running copy has been told

  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    print_line(fill_in(kCouldNotInitialize,
                       {fill_in(kCannotOpenDisplay, {display != nullptr ? display : ""})}));
    return EXIT_FAILURE;
  }

  app.handle = std::make_shared<GtkAppHandle>([&app] { return find_main_window(app); },
                                              [&app](int code) {
                                                app.exit_code = code;
                                                gtk_main_quit();
                                              },
                                              options.argv);
  app.commands = std::make_unique<LauncherCommands>(app.registry, options.client_options.ca_file);

  app.window = std::make_unique<ShellWindow>(context, data, options.hooks);
  if (Status created = app.window->create(); !created) {
    print_line(fill_in(kSetupFailed, {created.error().render()}));
    end_process(EXIT_FAILURE);
  }
  app.main_window = app.window.get();

  // The setup hook runs once, after the window exists and before any command is answered: the
  // bridge is attached only once it has succeeded.
  Status setup = setup_launcher(
      app.registry, options.config_document, [] { return launcher_data_dir(APP_IDENTIFIER); },
      options.client_options);
  if (!setup) {
    print_line(fill_in(kSetupFailed, {fill_in(kSetupHookFailed, {setup.error().render()})}));
    end_process(EXIT_FAILURE);
  }
  if (app.registry.has_plugin(std::string(UPDATER_PLUGIN))) {
    // The file to replace is the one this process was started from, named before any update
    // renames another file over it.
    Result<std::filesystem::path> executable = running_executable();
    if (!executable) {
      print_line(fill_in(kSetupFailed, {executable.error().render()}));
      end_process(EXIT_FAILURE);
    }
    app.handle->set_self_updater(std::make_unique<LauncherUpdater>(
        LauncherUpdaterSetup{.executable = *executable,
                             .current_version = std::string(APP_VERSION),
                             .platform = build_platform_key(),
                             .client_options = options.client_options}));
  }
  app.bridge =
      std::make_unique<PageBridge>(context, *app.window, app.commands->handler(), app.handle);
  app.window->set_bridge(app.bridge.get());

  gtk_main();
  end_process(app.exit_code);
}

}  // namespace zelku
