// The probe build's folder picker answer, so a smoke test can move the library without a person
// at the screen. The launcher shows its picker as always (GtkFileChooserNative, which falls back
// to GTK's own dialog when no portal answers); this finds that dialog on screen, opens the given
// folder in it and accepts, as a click on its Select button would. Never part of the shipped
// program.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <utility>

namespace zelku::probe {

// Answers every folder picker that appears with `folder`; `report` hears "picker-answered <path>"
// for each. Polls from the GTK main loop, so it may be set up before the loop runs.
inline void answer_folder_pickers(std::string folder,
                                  std::function<void(const std::string&)> report) {
  struct Answer {
    std::string folder;
    std::function<void(const std::string&)> report;
  };
  constexpr guint POLL_MS = 50;
  g_timeout_add(
      POLL_MS,
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        GtkWidget* dialog = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* window = windows; window != nullptr; window = window->next)
          if (GTK_IS_FILE_CHOOSER_DIALOG(window->data) &&
              gtk_widget_get_mapped(GTK_WIDGET(window->data)))
            dialog = GTK_WIDGET(window->data);
        g_list_free(windows);
        if (dialog == nullptr) return G_SOURCE_CONTINUE;
        // The folder is opened first and accepted on a later turn, once the dialog shows it.
        gchar* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
        const bool showing = shown != nullptr && answer->folder == shown;
        g_free(shown);
        if (!showing) {
          gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), answer->folder.c_str());
          return G_SOURCE_CONTINUE;
        }
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        answer->report("picker-answered " + answer->folder);
        return G_SOURCE_CONTINUE;
      },
      new Answer{std::move(folder), std::move(report)});
}

}  // namespace zelku::probe
