#include "commands/command_args.hpp"

#include <utility>

namespace zelku {

LauncherError invalid_args(std::string_view command, std::string_view key,
                           std::string_view message) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(message);
  return LauncherError(std::move(text));
}

LauncherError shared_value_missing(std::string_view command, std::string_view name) {
  std::string text = "shared value `";
  text.append(name).append("` of command `").append(command).append("` is not registered");
  return LauncherError(std::move(text));
}

Result<std::shared_ptr<AppHandle>> application_handle(const CommandCall& call) {
  if (call.app) return call.app;
  std::string text = "command `";
  text.append(call.name).append("` was called without the application handle");
  return LauncherError(std::move(text));
}

CommandArgs::CommandArgs(std::string_view command, std::string_view args_json)
    : command_(command), document_(json::parse(args_json.empty() ? "{}" : args_json)) {}

Result<const json::Value*> CommandArgs::member(std::string_view key) const {
  if (!document_) return invalid_args(command_, key, document_.error().render());
  const json::Value* found = nullptr;
  if (document_->kind == json::Kind::object) {
    for (const json::Member& entry : document_->members) {
      if (entry.key == key) found = &entry.value;
    }
  }
  return found;
}

LauncherError CommandArgs::missing(std::string_view key) const {
  std::string message = "command ";
  message.append(command_).append(" missing required key ").append(key);
  return invalid_args(command_, key, message);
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
  if (*value == nullptr || (*value)->kind == json::Kind::null) return fallback;
  Result<std::size_t> index = json::read_unit_variant(**value, names);
  if (!index) return invalid_args(command_, key, index.error().render());
  return index;
}

}  // namespace zelku
