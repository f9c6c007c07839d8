// PageBridge: the native end of the page's one message channel. A message is the JSON text
// {"cmd": name, "args": object}, at most 1 MiB, without repeated members, sent with the process's
// bridge token in front (only the bridge script in the main frame holds it). Launcher commands go
// to the command handler; the shell's own "<group>.<command>" keys pass the access table first.
// Only the application's own pages in window "main" are answered at all.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "commands/app_handle.hpp"
#include "commands/command_reply.hpp"
#include "commands/dispatch.hpp"
#include "shell/app_context.hpp"

namespace zelku {

// Who sent a message.
struct PageOrigin {
  std::string window_label;
  bool app_page = false;  // the sending page was served from the application's own files
};

// The window actions the page may ask for; carried out on the user-interface thread.
class WindowControls {
 public:
  virtual ~WindowControls() = default;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
  virtual void start_dragging() = 0;
  // The drag region's double press: toggles maximize when the window can be maximized.
  virtual void internal_toggle_maximize() = 0;
};

// Hands a launcher command over; false when the name is not a launcher command (the call is then
// untouched). The shell binds it to dispatch_command.
using LauncherCommandHandler = std::function<bool(CommandCall&)>;

// The largest message read, in bytes (without the token).
inline constexpr std::size_t MAX_MESSAGE_BYTES = 1024 * 1024;

// This process's bridge token: 64 lower-case hex digits of 32 random bytes, made on first use. The
// bridge script puts it in front of every message; a message without it is not read.
const std::string& bridge_token();

class PageBridge {
 public:
  PageBridge(const AppContext& context, WindowControls& window, LauncherCommandHandler launcher,
             std::shared_ptr<AppHandle> app);

  // Answers one message, received as the bridge token followed by the message text, through
  // `reply` (now or later, from any thread).
  void handle(std::string_view sealed, const PageOrigin& origin, CommandReply reply);

  // Whether the page listens to `event` (events nobody listens to are not delivered).
  bool has_listeners(std::string_view event) const;

 private:
  void handle_shell_command(const std::string& key, const std::string& args_json,
                            CommandReply reply);
  Result<std::string> listen(const std::string& args_json);
  Result<std::string> unlisten(const std::string& args_json);

  const AppContext& context_;
  WindowControls& window_;
  LauncherCommandHandler launcher_;
  std::shared_ptr<AppHandle> app_;

  mutable std::mutex listeners_mutex_;
  std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners_;
  std::uint64_t next_listener_ = 1;
};

// The answer to a granted shell command that this shell does not carry.
std::string unsupported_command_text(std::string_view key);

}  // namespace zelku
