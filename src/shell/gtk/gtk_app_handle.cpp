/*
 * Implements AppHandle by posting work to the GTK main thread. Events, exit and restart are sent
 * without waiting, while pick_folder and open_url hold the caller until the main thread answers,
 * through a promise that the dialog's response fulfils or through run_on_main_and_wait. Each
 * posted job looks the window up again through find_window_, since it may be gone. The
 * self-updater is owned by updater_ and published through an atomic pointer for readers on other
 * threads.
 */
#include "shell/gtk/gtk_app_handle.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <future>

#include "shell/executable_replacement.hpp"
#include "shell/folder_choice.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/shell_window.hpp"
#include "shell/messages.hpp"
#include "shell/process_restart.hpp"

namespace zelku {

namespace {

struct PickerState {
  std::promise<FolderChoice> done;
};

void on_picker_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // The response callback takes ownership of the state and deletes it once the answer is set.
  std::unique_ptr<PickerState> state(static_cast<PickerState*>(data));
  const bool accepted = response == GTK_RESPONSE_ACCEPT;
  GFile* file = accepted ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)) : nullptr;
  // Null for a location without a local path (another computer, a virtual file system).
  char* local_path = file != nullptr ? g_file_get_path(file) : nullptr;
  // A cancel becomes an empty optional and a null local path becomes an error.
  state->done.set_value(folder_choice(accepted, local_path));
  g_free(local_path);
  if (file != nullptr) g_object_unref(file);
  // Drops the reference that gtk_file_chooser_native_new returned.
  g_object_unref(dialog);
}

}  // namespace

GtkAppHandle::GtkAppHandle(std::function<ShellWindow*()> find_window, std::function<void(int)> quit,
                           std::vector<std::string> argv)
    : find_window_(std::move(find_window)), quit_(std::move(quit)), argv_(std::move(argv)) {
  // If this fails, executable_ stays empty and a restart falls back to /proc/self/exe.
  if (Result<std::filesystem::path> executable = running_executable()) executable_ = *executable;
}

void GtkAppHandle::emit(std::string_view event, std::string payload_json) {
  // The event is copied into a std::string, since the view need not outlive the posted job.
  post_to_main([this, event = std::string(event), payload = std::move(payload_json)] {
    if (ShellWindow* window = find_window_()) window->emit(event, payload);
  });
}

Result<std::optional<std::filesystem::path>> GtkAppHandle::pick_folder(std::string title) {
  // Allocated with new because ownership passes to on_picker_response.
  auto* state = new PickerState;
  std::future<FolderChoice> choice = state->done.get_future();
  post_to_main([this, state, title = std::move(title)] {
    ShellWindow* window = find_window_();
    // With no main window the dialog opens without a parent.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), window != nullptr ? window->gtk_window() : nullptr,
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_picker_response), state);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  // The calling thread waits here until the dialog's response sets the promise on the main thread.
  return choice.get();
}

std::optional<std::string> GtkAppHandle::open_url(std::string url) {
  return run_on_main_and_wait<std::optional<std::string>>(
      [url = std::move(url)]() -> std::optional<std::string> {
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
        // Returns GLib's message, or kLinkNotOpened when the call failed without one.
        std::string text = error != nullptr ? error->message : std::string(kLinkNotOpened);
        g_clear_error(&error);
        return text;
      });
}

void GtkAppHandle::request_exit(int code) {
  // quit_ runs on the main thread, where the loop it ends is running.
  post_to_main([this, code] { quit_(code); });
}

void GtkAppHandle::request_restart() {
  post_to_main([this] {
    // Every descriptor is close-on-exec, so the new copy starts clean and takes the single-instance
    // lock itself. The program is started by the path it was started from: after a self-update
    // /proc/self/exe still names the replaced file.
    restart_process(executable_.empty() ? "/proc/self/exe" : executable_, argv_, ::execv);
  });
}

// Null until set_self_updater has run.
SelfUpdater* GtkAppHandle::self_updater() { return updater_view_.load(); }

void GtkAppHandle::set_self_updater(std::unique_ptr<SelfUpdater> updater) {
  updater_ = std::move(updater);
  // The view is set only after updater_ owns the object, so a reader never sees a pointer to an
  // unowned updater.
  updater_view_ = updater_.get();
}

}  // namespace zelku
