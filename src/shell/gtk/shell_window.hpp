// ShellWindow: the one window "main": a GtkWindow without decorations holding the WebKit view that
// shows the page from the app scheme, with the bridge injected into the app's own pages, the
// navigation lock and the window actions the page may ask for. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/page_bridge.hpp"
#include "util/error.hpp"

namespace zelku {

// Observation points for the smoke tests' probe build; the shipped program sets none.
struct ShellHooks {
  std::vector<std::string> extra_scripts;               // injected after the bridge into app pages
  std::function<void(std::string)> probe_message;       // the probe scripts' reports
  std::function<void(std::string)> navigation_blocked;  // each refused address
  std::function<void(std::function<void()>)> defer_page_load;  // holds the first load
  std::function<void()> window_shown;
  std::function<void()> brought_to_front;
  std::function<void(const std::string&)> event_delivered;
};

class ShellWindow final : public WindowControls {
 public:
  ShellWindow(const AppContext& context, std::optional<std::filesystem::path> data_dir,
              const ShellHooks& hooks);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  // Creates and shows the window and starts loading the page; the bridge answers messages once
  // set.
  Status create();
  void set_bridge(PageBridge* bridge) { bridge_ = bridge; }

  GtkWindow* gtk_window() const { return window_; }
  const std::string& label() const { return config_.label; }

  // Delivers one event to the page when it listens to it.
  void emit(const std::string& event, const std::string& payload_json);

  void minimize() override;
  void toggle_maximize() override;
  void close() override;
  void start_dragging() override;
  void internal_toggle_maximize() override;

  // The three requests of a second start, in this order.
  void unminimize();
  void show();
  void focus();

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);

  void serve(WebKitURISchemeRequest* request);
  bool is_app_page() const;
  WebKitUserContentManager* build_content_manager();
  void create_web_context();
  Status create_view();
  void create_window();
  void show_window();
  void load_page();

  const AppContext& context_;
  const MainWindowConfig& config_;
  std::optional<std::filesystem::path> data_dir_;
  const ShellHooks& hooks_;
  PageBridge* bridge_ = nullptr;

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool closing_ = false;
  WebKitWebContext* web_context_ = nullptr;

  struct Press {
    guint button = 1;
    gint x_root = 0, y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
  } last_press_;
};

// True for addresses of the app's own pages ("zelku://localhost/...").
bool is_app_address(std::string_view uri);

}  // namespace zelku
