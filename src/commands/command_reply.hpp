// CommandReply: the one-shot pair of reply handles of one page call. Exactly one of resolve or
// reject is called, once; the handle is move-only and consumed by the answer. A handle destroyed
// unanswered is a bug: it reports itself to its sink (which the bridge turns into a rejection and
// the tests into a failure).
#pragma once

#include <memory>
#include <string>

namespace zelku {

// Receives the answer of one call. `dropped` is called instead when the handle was destroyed
// without an answer.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string text) = 0;
  virtual void dropped() = 0;
};

class CommandReply {
 public:
  explicit CommandReply(std::shared_ptr<ReplySink> sink) : sink_(std::move(sink)) {}
  CommandReply(CommandReply&&) noexcept = default;
  CommandReply& operator=(CommandReply&& other) noexcept {
    if (this != &other) {
      abandon();
      sink_ = std::move(other.sink_);
    }
    return *this;
  }
  CommandReply(const CommandReply&) = delete;
  CommandReply& operator=(const CommandReply&) = delete;
  ~CommandReply() { abandon(); }

  // The success value as compact JSON text.
  void resolve(std::string json) && { take()->resolve(std::move(json)); }
  // The error text, unchanged.
  void reject(std::string text) && { take()->reject(std::move(text)); }

  bool answered() const { return sink_ == nullptr; }

 private:
  std::shared_ptr<ReplySink> take() { return std::move(sink_); }
  void abandon() {
    if (auto sink = take()) sink->dropped();
  }
  std::shared_ptr<ReplySink> sink_;
};

}  // namespace zelku
