// Decoding of a page call's inputs, with the bridge's texts: the shared values a command takes
// from the registry (each under its bookkeeping name: "state", "links", "source") and the members
// of the JSON argument object. Every failure is the whole reply text, unchanged and not logged.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/command_call.hpp"
#include "core/app_registry.hpp"
#include "util/error.hpp"
#include "util/json_reader.hpp"

namespace zelku {

// "invalid args `<key>` for command `<command>`: <message>".
LauncherError invalid_args(std::string_view command, std::string_view key,
                           std::string_view message);

// The text for a shared value the application never registered.
LauncherError shared_value_missing(std::string_view command, std::string_view name);

// The application handle the bridge passed with the call.
Result<std::shared_ptr<AppHandle>> application_handle(const CommandCall& call);

// The registered value of type T, taken by `command` under its bookkeeping `name`.
template <class T>
Result<std::shared_ptr<T>> shared_value(const AppRegistry& registry, std::string_view command,
                                        std::string_view name) {
  if (std::shared_ptr<T> value = registry.state<T>()) return value;
  return shared_value_missing(command, name);
}

// The page arguments of one call. Members a command does not name are ignored; a document with a
// repeated member, at any depth, fails for every member.
class CommandArgs {
 public:
  // An empty text counts as an empty object.
  CommandArgs(std::string_view command, std::string_view args_json);

  // A required text member.
  Result<std::string> required_text(std::string_view key) const;

  // A required member decoded as one of `names` (exact texts): its index.
  Result<std::size_t> required_variant(std::string_view key,
                                       std::span<const std::string_view> names) const;
  // An optional member decoded as one of `names`; absent or null gives `fallback`.
  Result<std::size_t> optional_variant(std::string_view key,
                                       std::span<const std::string_view> names,
                                       std::size_t fallback) const;

 private:
  // The member's value; null when absent. A document that does not parse, or repeats a member,
  // fails for every member.
  Result<const json::Value*> member(std::string_view key) const;
  LauncherError missing(std::string_view key) const;

  std::string command_;
  Result<json::Value> document_;
};

}  // namespace zelku
