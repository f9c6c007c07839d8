// LauncherError: one user-facing sentence over an optional chain of lower errors, and Result<T>,
// the value-or-error every fallible function returns.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zelku {

class LauncherError {
 public:
  explicit LauncherError(std::string sentence) : sentence_(std::move(sentence)) {}
  LauncherError(std::string sentence, LauncherError cause)
      : sentence_(std::move(sentence)), cause_(std::make_shared<LauncherError>(std::move(cause))) {}

  // The system's text for errno value `code`: "<strerror> (os error <code>)".
  static LauncherError os(int code);
  // The same for the current errno.
  static LauncherError last_os();

  // This error as the cause of a new outer sentence.
  LauncherError wrap(std::string sentence) const& {
    return LauncherError(std::move(sentence), *this);
  }

  const std::string& sentence() const { return sentence_; }
  const LauncherError* cause() const { return cause_.get(); }
  // The sentence, then ": " and each cause in turn.
  std::string render() const;

 private:
  std::string sentence_;
  std::shared_ptr<const LauncherError> cause_;
};

// The system's text for an errno value, without the launcher's wrapping.
std::string os_error_text(int code);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(LauncherError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const LauncherError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, LauncherError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(LauncherError error) : error_(std::make_shared<LauncherError>(std::move(error))) {}

  bool ok() const { return error_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const LauncherError& error() const { return *error_; }

 private:
  std::shared_ptr<const LauncherError> error_;
};

using Status = Result<void>;

}  // namespace zelku
