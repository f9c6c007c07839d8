/*
 * Builds the bridge's error texts for bad inputs and decodes a call's JSON argument object. A
 * CommandArgs parses its text once, at construction, and keeps either the document or the parse
 * failure. Every accessor goes through member, so a broken document gives the same invalid-args
 * error for whichever key is asked. Each accessor returns either a typed value, a missing-key
 * error, or an invalid-args error that wraps the reader's rendered message.
 */
#include "commands/command_args.hpp"

#include <string_view>

#include "commands/messages.hpp"
#include "util/sentence.hpp"

namespace zelku {

LauncherError invalid_args(std::string_view command, std::string_view key,
                           std::string_view message) {
  return LauncherError(fill_in(kInvalidArgs, {key, command, message}));
}

LauncherError shared_value_missing(std::string_view command, std::string_view name) {
  return LauncherError(fill_in(kSharedValueMissing, {name, command}));
}

Result<std::shared_ptr<AppHandle>> application_handle(const CommandCall& call) {
  if (call.app) return call.app;
  return LauncherError(fill_in(kCalledWithoutAppHandle, {call.name}));
}

namespace {

Result<json::Value> parse_args(std::string_view args_json) {
  // Empty text parses as "{}", so a call without arguments reads as an object with no members, and
  // its required members then fail as missing.
  return json::parse_unique(args_json.empty() ? "{}" : args_json);
}

}  // namespace

CommandArgs::CommandArgs(std::string_view command, std::string_view args_json)
    : command_(command), document_(parse_args(args_json)) {}

Result<const json::Value*> CommandArgs::member(std::string_view key) const {
  if (!document_) return invalid_args(command_, key, document_.error().render());
  // A parsed document that is not an object has no members, so every key reads as absent rather
  // than as a type error.
  if (document_->kind == json::Kind::object) {
    for (const json::Member& entry : document_->members)
      if (entry.key == key) return &entry.value;
  }
  // A null pointer, not an error, marks an absent key; each caller decides whether that means
  // missing or the fallback.
  return static_cast<const json::Value*>(nullptr);
}

LauncherError CommandArgs::missing(std::string_view key) const {
  return invalid_args(command_, key, fill_in(kCommandMissingKey, {command_, key}));
}

Result<std::string> CommandArgs::required_text(std::string_view key) const {
  Result<const json::Value*> value = member(key);
  if (!value) return value.error();
  if (*value == nullptr) return missing(key);
  Result<std::string> text = json::read_string(**value);
  if (!text) return invalid_args(command_, key, text.error().render());
  return text;
}

Result<std::size_t> CommandArgs::required_variant(std::string_view key,
                                                  std::span<const std::string_view> names) const {
  Result<const json::Value*> value = member(key);
  if (!value) return value.error();
  if (*value == nullptr) return missing(key);
  Result<std::size_t> index = json::read_unit_variant(**value, names);
  if (!index) return invalid_args(command_, key, index.error().render());
  return index;
}

Result<std::size_t> CommandArgs::optional_variant(std::string_view key,
                                                  std::span<const std::string_view> names,
                                                  std::size_t fallback) const {
  Result<const json::Value*> value = member(key);
  if (!value) return value.error();
  // Both an absent key and an explicit JSON null select the fallback. In required_variant only
  // absence counts as missing, so a null there reaches read_unit_variant.
  if (*value == nullptr || (*value)->kind == json::Kind::null) return fallback;
  Result<std::size_t> index = json::read_unit_variant(**value, names);
  if (!index) return invalid_args(command_, key, index.error().render());
  return index;
}

}  // namespace zelku
