/*
 * Receives each page message, checks this process's bridge token with a constant-time comparison,
 * then checks the message's size, NUL bytes, UTF-8 and JSON shape before routing it. Shell
 * commands must pass the access table and are answered here: event listen and unlisten
 * registrations, window actions, and the application's name, version and identifier. Any other
 * command requires an application page in the main window and goes to the launcher handler; if the
 * handler does not take it, it is rejected as not found. Listener registrations live in a map from
 * event name to a set of ids, guarded by a mutex so that has_listeners can be asked from another
 * thread.
 */
#include "shell/page_bridge.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "shell/messages.hpp"
#include "util/hex.hpp"
#include "util/json_reader.hpp"
#include "util/json_writer.hpp"
#include "util/sentence.hpp"

namespace zelku {

namespace {

struct PageMessage {
  // The command name as sent.
  std::string cmd;
  // Canonical JSON text of the "args" object, or "{}" when the message has none.
  std::string args_json;
};

// Rewrites a parsed tree as JSON text. Numbers are written raw from their original text, so no
// precision is lost by converting them; members and items keep their order.
void write_value(json::Writer& writer, const json::Value& value) {
  switch (value.kind) {
    case json::Kind::null:
      writer.null();
      break;
    case json::Kind::boolean:
      writer.boolean(value.boolean);
      break;
    case json::Kind::number:
      writer.raw(value.text);
      break;
    case json::Kind::string:
      writer.string(value.text);
      break;
    case json::Kind::array:
      writer.begin_array();
      for (const json::Value& item : value.items) write_value(writer, item);
      writer.end_array();
      break;
    case json::Kind::object:
      writer.begin_object();
      for (const json::Member& member : value.members) {
        writer.key(member.key);
        write_value(writer, member.value);
      }
      writer.end_object();
      break;
  }
}

// Returns the first member with `key`, or null when there is none.
const json::Value* member(const json::Value& object, std::string_view key) {
  for (const json::Member& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

// The size is known before a byte is read: a large message costs no tree and no time on the
// user-interface thread.
Result<PageMessage> read_message(std::string_view text) {
  // Checks run from the cheapest up, so oversized or NUL-bearing text is refused before any UTF-8
  // scan or parse.
  if (text.size() > MAX_MESSAGE_BYTES) return LauncherError(std::string(kMessageTooLarge));
  if (text.find('\0') != std::string_view::npos) return LauncherError(std::string(kMessageHasNul));
  if (!json::is_valid_utf8(text)) return LauncherError(std::string(kMessageNotUtf8));
  Result<json::Value> document = json::parse_unique(text);
  if (!document) return document.error();
  // Only a top-level object can carry "cmd" and "args".
  if (document->kind != json::Kind::object)
    return json::invalid_type(*document, "a message object");
  const json::Value* cmd = member(*document, "cmd");
  if (cmd == nullptr || cmd->kind != json::Kind::string)
    return LauncherError(std::string(kMessageHasNoCommand));
  // Defaults args to "{}" so that handlers always receive object text.
  PageMessage message{cmd->text, "{}"};
  if (const json::Value* args = member(*document, "args"); args != nullptr) {
    // A present "args" that is not an object, including JSON null, is refused rather than treated
    // as absent.
    if (args->kind != json::Kind::object) return json::invalid_type(*args, "an argument object");
    json::Writer writer;
    write_value(writer, *args);
    // Handlers get text rewritten from the checked tree, not a slice of the page's own text.
    message.args_json = std::move(writer).text();
  }
  return message;
}

Result<std::string> event_name(const json::Value& args) {
  const json::Value* event = member(args, "event");
  // An empty event name counts as missing.
  if (event == nullptr || event->kind != json::Kind::string || event->text.empty())
    return LauncherError(fill_in(kMissingRequiredKey, {"event"}));
  return event->text;
}

// Quotes and escapes `text` as a JSON string value, as the app.* answers need.
std::string json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

// A text that must be compared in full: the time taken does not tell how much of it matched.
bool carries_token(std::string_view sealed, const std::string& token) {
  // The length check comes first, so sodium_memcmp never reads past `sealed`. It compares all of
  // the token's bytes in time that does not depend on where they differ.
  return sealed.size() >= token.size() &&
         sodium_memcmp(sealed.data(), token.data(), token.size()) == 0;
}

}  // namespace

const std::string& bridge_token() {
  // A function-local static is built once, thread-safely, so every caller in the process sees the
  // same token.
  static const std::string token = [] {
    std::array<std::uint8_t, 32> bytes{};
    // randombytes_buf needs no sodium_init: it gives the kernel's randomness or ends the process,
    // and never returns weak bytes.
    randombytes_buf(bytes.data(), bytes.size());
    // 32 bytes give 64 hex digits, which is how many bytes handle strips from the front of a
    // message.
    return encode_hex(bytes);
  }();
  return token;
}

std::string unsupported_command_text(std::string_view key) {
  return fill_in(kUnsupportedByShell, {key});
}

PageBridge::PageBridge(const AppContext& context, WindowControls& window,
                       LauncherCommandHandler launcher, std::shared_ptr<AppHandle> app)
    : context_(context), window_(window), launcher_(std::move(launcher)), app_(std::move(app)) {}

void PageBridge::handle(std::string_view sealed, const PageOrigin& origin, CommandReply reply) {
  const std::string& token = bridge_token();
  if (!carries_token(sealed, token))
    return std::move(reply).reject(std::string(kMessageNotFromMainFrame));
  // The message text is everything after the token's length.
  Result<PageMessage> message = read_message(sealed.substr(token.size()));
  if (!message)
    return std::move(reply).reject(fill_in(kMalformedMessage, {message.error().render()}));

  bool trusted = origin.app_page && origin.window_label == MAIN_WINDOW_LABEL;
  // Shell commands are decided by the access table from the window label and page flag, not by
  // `trusted`, so the table may grant them to other windows or pages.
  if (is_shell_command(message->cmd)) {
    if (!context_.access.permits(message->cmd, origin.window_label, origin.app_page))
      return std::move(reply).reject(access_refused_text(message->cmd));
    return handle_shell_command(message->cmd, message->args_json, std::move(reply));
  }
  // Launcher commands are answered only for the application's own page in the main window.
  if (!trusted) return std::move(reply).reject(access_refused_text(message->cmd));
  CommandCall call{message->cmd, message->args_json, app_, std::move(reply)};
  // When the handler declines, the reply moved into `call` is taken back from call.reply for the
  // not-found answer.
  if (launcher_ && launcher_(call)) return;
  std::move(call.reply).reject(command_not_found(message->cmd));
}

void PageBridge::handle_shell_command(const std::string& key, const std::string& args_json,
                                      CommandReply reply) {
  // Both lambdas hold `reply` by reference; each branch below calls exactly one helper and
  // returns, so the reply is moved from only once.
  auto done = [&](Result<std::string> outcome) {
    if (outcome) return std::move(reply).resolve(std::move(*outcome));
    std::move(reply).reject(outcome.error().render());
  };
  // Calls the given WindowControls member on the window and answers JSON null.
  auto act = [&](void (WindowControls::*action)()) {
    (window_.*action)();
    std::move(reply).resolve("null");
  };
  if (key == "event.listen") return done(listen(args_json));
  if (key == "event.unlisten") return done(unlisten(args_json));
  if (key == "window.minimize") return act(&WindowControls::minimize);
  if (key == "window.toggle_maximize") return act(&WindowControls::toggle_maximize);
  if (key == "window.close") return act(&WindowControls::close);
  if (key == "window.start_dragging") return act(&WindowControls::start_dragging);
  if (key == "window.internal_toggle_maximize")
    return act(&WindowControls::internal_toggle_maximize);
  // Configuration values are answered as JSON string literals, not bare text.
  if (key == "app.name") return std::move(reply).resolve(json_string(context_.config.product_name));
  if (key == "app.version") return std::move(reply).resolve(json_string(context_.config.version));
  if (key == "app.identifier")
    return std::move(reply).resolve(json_string(context_.config.identifier));
  // A key that passed the access table but is not carried here.
  std::move(reply).reject(unsupported_command_text(key));
}

Result<std::string> PageBridge::listen(const std::string& args_json) {
  // No duplicate check is needed here: args_json was written from an already checked tree.
  Result<json::Value> args = json::parse(args_json);
  if (!args) return args.error();
  Result<std::string> event = event_name(*args);
  if (!event) return event.error();
  std::lock_guard lock(listeners_mutex_);
  // Ids come from a counter starting at 1 and are not reused within a PageBridge. The first listen
  // answers "1", the id as JSON number text.
  std::uint64_t id = next_listener_++;
  listeners_[*event].insert(id);
  return std::to_string(id);
}

Result<std::string> PageBridge::unlisten(const std::string& args_json) {
  Result<json::Value> args = json::parse(args_json);
  if (!args) return args.error();
  Result<std::string> event = event_name(*args);
  if (!event) return event.error();
  const json::Value* id = member(*args, "eventId");
  // The page must name the id that listen returned, read as an unsigned 64-bit number.
  if (id == nullptr) return LauncherError(fill_in(kMissingRequiredKey, {"eventId"}));
  Result<std::uint64_t> number = json::read_u64(*id);
  if (!number) return number.error();
  std::lock_guard lock(listeners_mutex_);
  // An unknown event or id is no error; the answer is still null. An emptied set is removed, so
  // has_listeners only needs to check whether a key exists.
  if (auto found = listeners_.find(*event); found != listeners_.end()) {
    found->second.erase(*number);
    if (found->second.empty()) listeners_.erase(found);
  }
  return std::string("null");
}

bool PageBridge::has_listeners(std::string_view event) const {
  std::lock_guard lock(listeners_mutex_);
  // std::less<> in the map allows lookup by string_view without building a std::string.
  return listeners_.find(event) != listeners_.end();
}

}  // namespace zelku
