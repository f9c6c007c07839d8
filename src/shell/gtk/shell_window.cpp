#include "shell/gtk/shell_window.hpp"

#include <libsoup/soup.h>

#include <memory>

#include "shell/gtk/main_thread.hpp"
#include "shell/messages.hpp"
#include "util/json_writer.hpp"

namespace zelku {

namespace {

constexpr const char* MESSAGE_HANDLER = "zelku";
constexpr const char* PROBE_HANDLER = "zelkuProbe";

// Runs before the page's scripts, in the top frame of app pages only. Rejections carry the error
// text itself, as the page-side library expects.
//
// Every frame of the page has window.webkit.messageHandlers.zelku, also a frame that script makes
// (about:blank, srcdoc, sandboxed), and the native side cannot tell which frame posted. So every
// message starts with the process's bridge token, which only this script knows: it is an argument
// of the outer function, kept in its closure; page code cannot reach that function or its source
// (ipc's own source names only `token`). What the token passes through (postMessage,
// Reflect.apply, String) is taken before any page script runs, so page code cannot replace it to
// catch the token. A same-origin subframe can still call parent.__ZELKU_SHELL__.ipc, as any code of
// the main page can, but a frame that cannot script the main frame (another origin, a sandbox)
// posts without the token and is refused.
constexpr std::string_view BRIDGE_SCRIPT_HEAD = R"JS((function (token) {
  if (window.__ZELKU_SHELL__ !== undefined) return;
  const channel = window.webkit.messageHandlers.zelku;
  const post = channel.postMessage;
  const apply = Reflect.apply;
  const text = String;
  const shell = {
    ipc(message) {
      return apply(post, channel, [token + text(message)]).catch(function (error) {
        throw error !== null && typeof error === "object" && "message" in error
          ? String(error.message) : String(error);
      });
    },
    emit() {},
  };
  Object.defineProperty(window, "__ZELKU_SHELL__", { value: shell, enumerable: false });
})(")JS";

std::string bridge_script() { return std::string(BRIDGE_SCRIPT_HEAD) + bridge_token() + "\");"; }

std::string page_prefix() { return std::string(APP_ORIGIN) + "/"; }

const char* content_type_of(std::string_view path) {
  struct Type {
    std::string_view extension;
    const char* type;
  };
  static constexpr Type types[] = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},  {".svg", "image/svg+xml"},  {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  };
  for (const Type& type : types)
    if (path.ends_with(type.extension)) return type.type;
  return "application/octet-stream";
}

std::string take_string(char* text) {
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// Answers one page call back into the page, from whichever thread the command ends on. The reply
// value is made in the script context the message came from.
class ScriptReplySink final : public ReplySink {
 public:
  ScriptReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReplySink() override {
    post_to_main([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  void resolve(std::string json) override {
    WebKitScriptMessageReply* reply = webkit_script_message_reply_ref(reply_);
    JSCContext* context = JSC_CONTEXT(g_object_ref(context_));
    post_to_main([reply, context, json = std::move(json)] {
      JSCValue* value = jsc_value_new_string(context, json.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      g_object_unref(context);
      webkit_script_message_reply_unref(reply);
    });
  }
  void reject(std::string text) override {
    WebKitScriptMessageReply* reply = webkit_script_message_reply_ref(reply_);
    post_to_main([reply, text = std::move(text)] {
      webkit_script_message_reply_return_error_message(reply, text.c_str());
      webkit_script_message_reply_unref(reply);
    });
  }
  void dropped() override { reject(std::string(kCommandEndedWithoutAnswer)); }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

bool is_app_address(std::string_view uri) { return uri.starts_with(page_prefix()); }

ShellWindow::ShellWindow(const AppContext& context, std::optional<std::filesystem::path> data_dir,
                         const ShellHooks& hooks)
    : context_(context),
      config_(context.config.windows.front()),
      data_dir_(std::move(data_dir)),
      hooks_(hooks) {}

ShellWindow::~ShellWindow() {
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

WebKitUserContentManager* ShellWindow::build_content_manager() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string allow = page_prefix() + "*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  auto add_script = [&](const char* source, WebKitUserScriptInjectionTime when) {
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      when, allow_list, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  add_script(bridge_script().c_str(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  for (const std::string& extra : hooks_.extra_scripts)
    add_script(extra.c_str(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, MESSAGE_HANDLER,
                                                                         nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::zelku", G_CALLBACK(on_message),
                   this);
  if (hooks_.probe_message) {
    webkit_user_content_manager_register_script_message_handler(manager, PROBE_HANDLER);
    g_signal_connect(manager, "script-message-received::zelkuProbe", G_CALLBACK(on_probe_message),
                     this);
  }
  return manager;
}

namespace {

// The web view keeps its storage (local storage, caches) in the data folder, or nowhere without
// one.
WebKitWebsiteDataManager* new_website_data(const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir) return webkit_website_data_manager_new_ephemeral();
  std::string base = (*data_dir / "webview").string();
  std::string cache = (*data_dir / "webview" / "cache").string();
  return webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                         "base-cache-directory", cache.c_str(), nullptr);
}

// The demo build's release service on 127.0.0.1 has a certificate from the demo's own CA; the
// page's network stack (news pictures) accepts exactly that certificate for that host.
void trust_demo_release_service([[maybe_unused]] WebKitWebContext* context) {
#ifdef ZELKU_DEMO_SERVER_CERTIFICATE
  if (GTlsCertificate* demo =
          g_tls_certificate_new_from_file(ZELKU_DEMO_SERVER_CERTIFICATE, nullptr)) {
    webkit_web_context_allow_tls_certificate_for_host(context, demo, "127.0.0.1");
    g_object_unref(demo);
  }
#endif
}

// The demo build writes the page's console messages to standard output, where scripts/run and the
// end-to-end test see them.
void print_demo_console([[maybe_unused]] WebKitSettings* settings) {
#ifdef ZELKU_DEMO_SERVER_CERTIFICATE
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
}

WebKitSettings* new_view_settings(const MainWindowConfig& config) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, config.developer_tools);
  webkit_settings_set_enable_javascript(settings, config.scripts_enabled);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page needs no GPU compositing, and with software GL (no GPU, or a virtual display) WebKit's
  // accelerated painting was seen to crash the web process; a crashed page is worse than a slower
  // one.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  print_demo_console(settings);
  return settings;
}

GdkRGBA gdk_colour(const Rgba& colour) {
  return {colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

void apply_geometry(GtkWindow* window, const MainWindowConfig& config) {
  gtk_window_set_default_size(window, config.initial_size.width, config.initial_size.height);
  GdkGeometry limits{};
  limits.min_width = config.minimum_size.width;
  limits.min_height = config.minimum_size.height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, config.resizable);
}

void apply_window_manager_hints(GtkWindow* window, const MainWindowConfig& config) {
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_keep_above(window, config.always_on_top);
}

// GTK draws the window only once the main loop runs, and the window is shown before that; until
// then the display shows the X window's own background, which GTK leaves black. So that background
// is set before the window is shown, and GTK's own drawing (the style sheet) uses the same colour
// until the page paints.
void paint_background_from_first_frame(GtkWindow* window, const Rgba& background) {
  GdkRGBA colour = gdk_colour(background);
  char* text = gdk_rgba_to_string(&colour);
  std::string css = std::string("window { background-color: ") + text + "; }";
  g_free(text);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);

  gtk_widget_realize(GTK_WIDGET(window));
  // Deprecated for drawing, but still the one call that sets the native window's background.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(GTK_WIDGET(window)), &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void set_icon(GtkWindow* window, const std::array<std::uint8_t, WINDOW_ICON_BYTES>& pixels) {
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, WINDOW_ICON_SIZE,
                                              WINDOW_ICON_SIZE, WINDOW_ICON_SIZE * 4);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  g_bytes_unref(bytes);
}

}  // namespace

Status ShellWindow::create() {
  create_web_context();
  if (Status created = create_view(); !created) return created;
  create_window();
  show_window();
  load_page();
  return {};
}

void ShellWindow::create_web_context() {
  WebKitWebsiteDataManager* data = new_website_data(data_dir_);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  trust_demo_release_service(web_context_);

  const std::string scheme(APP_SCHEME);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

Status ShellWindow::create_view() {
  WebKitSettings* settings = new_view_settings(config_);
  WebKitUserContentManager* manager = build_content_manager();
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "settings",
                                   settings, "user-content-manager", manager, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  if (view_ == nullptr) return LauncherError(std::string(kWebViewNotCreated));

  GdkRGBA background = gdk_colour(config_.background);
  webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  return {};
}

void ShellWindow::create_window() {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_window_manager_hints(window_, config_);
  apply_geometry(window_, config_);
  set_icon(window_, context_.icon);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  paint_background_from_first_frame(window_, config_.background);
  // Closing the one window ends the program, also while an operation runs.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

void ShellWindow::show_window() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  if (hooks_.window_shown) hooks_.window_shown();
}

void ShellWindow::load_page() {
  std::string page = page_prefix() + config_.page;
  auto load = [view = view_, page] { webkit_web_view_load_uri(view, page.c_str()); };
  if (hooks_.defer_page_load)
    hooks_.defer_page_load(load);
  else
    load();
}

void ShellWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<ShellWindow*>(self)->serve(request);
}

void ShellWindow::serve(WebKitURISchemeRequest* request) {
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr);
  std::string host = parsed != nullptr && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  std::string path = parsed != nullptr ? g_uri_get_path(parsed) : "";
  if (parsed != nullptr) g_uri_unref(parsed);
  if (path == "/") path = "/" + config_.page;

  std::optional<std::string> body;
  if (host == "localhost") body = context_.assets.get(path);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::vector<std::string> sources = context_.assets.script_hashes();
  for (std::string& hash : context_.assets.inline_hashes(path)) sources.push_back(std::move(hash));
  soup_message_headers_append(
      headers, "Content-Security-Policy",
      policy_with_script_sources(context_.config.security_policy, sources).c_str());

  bool found = body.has_value();
  if (!found) body = "Not Found";
  auto* owned = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, found ? 200 : 404, found ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response,
                                              found ? content_type_of(path) : "text/plain");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool ShellWindow::is_app_page() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_app_address(uri);
}

gboolean ShellWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  CommandReply answer(std::make_shared<ScriptReplySink>(reply, jsc_value_get_context(value)));
  if (window->bridge_ == nullptr) {
    std::move(answer).reject(std::string(kStillStarting));
    return TRUE;
  }
  // Read with its length: a NUL inside the text reaches the bridge, which refuses it, instead of
  // ending the text early.
  g_autoptr(GBytes) bytes =
      jsc_value_is_string(value) ? jsc_value_to_string_as_bytes(value) : nullptr;
  gsize size = 0;
  const void* data = bytes != nullptr ? g_bytes_get_data(bytes, &size) : nullptr;
  std::string_view message(data != nullptr ? static_cast<const char*>(data) : "", size);
  window->bridge_->handle(message, PageOrigin{window->config_.label, window->is_app_page()},
                          std::move(answer));
  return TRUE;
}

void ShellWindow::on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                   gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (jsc_value_is_string(value))
    window->hooks_.probe_message(take_string(jsc_value_to_string(value)));
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = uri != nullptr ? uri : "";
  // No new windows at all, and no navigation away from the app's own pages.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_app_address(address)) {
    webkit_policy_decision_ignore(decision);
    if (window->hooks_.navigation_blocked) window->hooks_.navigation_blocked(address);
    return TRUE;
  }
  return FALSE;
}

// The page may still send window controls and events while the window goes; from here on they
// find no window and do nothing.
void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  window->window_ = nullptr;
  window->view_ = nullptr;
  gtk_main_quit();
}

gboolean ShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  window->last_press_ = {event->button, static_cast<gint>(event->x_root),
                         static_cast<gint>(event->y_root), event->time};
  return FALSE;
}

void ShellWindow::emit(const std::string& event, const std::string& payload_json) {
  if (view_ == nullptr || bridge_ == nullptr || !bridge_->has_listeners(event) || !is_app_page())
    return;
  std::string name;
  json::append_string(name, event);
  std::string script = "(function(s){if(s&&typeof s.emit==='function')s.emit(" + name + "," +
                       payload_json + ");})(window.__ZELKU_SHELL__);";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  if (hooks_.event_delivered) hooks_.event_delivered(event);
}

void ShellWindow::minimize() {
  if (window_ != nullptr) gtk_window_iconify(window_);
}

void ShellWindow::toggle_maximize() {
  if (window_ == nullptr) return;
  if (gtk_window_is_maximized(window_))
    gtk_window_unmaximize(window_);
  else
    gtk_window_maximize(window_);
}

// gtk_window_close only queues the close, holding no reference: a second request queued before
// the first has run would reach a window that is gone.
void ShellWindow::close() {
  if (window_ == nullptr || closing_) return;
  closing_ = true;
  gtk_window_close(window_);
}

void ShellWindow::start_dragging() {
  if (window_ == nullptr) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), last_press_.x_root,
                             last_press_.y_root, last_press_.time);
}

void ShellWindow::internal_toggle_maximize() {
  if (window_ != nullptr && config_.maximizable && gtk_window_get_resizable(window_))
    toggle_maximize();
}

void ShellWindow::unminimize() {
  if (window_ != nullptr) gtk_window_deiconify(window_);
}

void ShellWindow::show() {
  if (window_ != nullptr) gtk_widget_show(GTK_WIDGET(window_));
}

void ShellWindow::focus() {
  if (window_ == nullptr) return;
  gtk_window_present(window_);
  if (hooks_.brought_to_front) hooks_.brought_to_front();
}

}  // namespace zelku
