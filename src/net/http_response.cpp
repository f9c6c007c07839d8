/*
 * Exposes a transfer's published head and hands its buffered body to one reader. read waits on the
 * transfer's mutex for bytes or the end, then copies from buffer at consumed and compacts the
 * buffer. Once the backlog falls under half of kMaxBuffered, it asks the engine to resume a
 * transfer that on_body paused. Destroying or replacing a response whose transfer is not done
 * marks it aborted and has the engine remove it.
 */
#include "net/http_response.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "net/http_engine.hpp"
#include "net/http_status.hpp"
#include "net/http_transfer.hpp"
#include "net/messages.hpp"

namespace zelku {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // ASCII-only folding: adding 32 maps 'A'..'Z' to 'a'..'z'; every other byte compares as it is.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

LauncherError body_error(std::string cause) {
  return LauncherError(std::string(kBodyReadFailed), LauncherError(std::move(cause)));
}

}  // namespace

HttpResponse::HttpResponse(std::shared_ptr<HttpEngine> engine,
                           std::shared_ptr<HttpTransfer> transfer)
    : engine_(std::move(engine)), transfer_(std::move(transfer)) {}

HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
  if (this != &other) {
    // The old value moves into a local, so its destructor aborts the old transfer before the new
    // one is taken.
    HttpResponse dropped(std::move(*this));
    engine_ = std::move(other.engine_);
    transfer_ = std::move(other.transfer_);
  }
  return *this;
}

HttpResponse::~HttpResponse() {
  if (!transfer_) return;
  bool abort = false;
  {
    std::lock_guard lock(transfer_->mutex);
    if (!transfer_->done) {
      transfer_->aborted = true;
      abort = true;
    }
  }
  if (abort) {
    try {
      engine_->remove(transfer_);
    } catch (...) {
      // Out of memory: the transfer still ends, by its time-out or when the client stops.
    }
  }
}

int HttpResponse::status() const { return transfer_->status; }
const std::string& HttpResponse::reason() const { return transfer_->reason; }
const std::string& HttpResponse::url() const { return transfer_->url; }

const std::vector<std::pair<std::string, std::string>>& HttpResponse::headers() const {
  return transfer_->headers;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [field, value] : transfer_->headers) {
    if (iequals(field, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> HttpResponse::content_length() const {
  std::optional<std::string> text = header("content-length");
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // Signs, trailing text and values over 2^64-1 all give nullopt; for "12abc" parsing stops at 'a'
  // and is rejected.
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

Status HttpResponse::error_for_status() const { return status_error(status(), url()); }

Result<std::size_t> HttpResponse::read(std::span<char> into, const CancelCheck& cancel) {
  HttpTransfer& transfer = *transfer_;
  if (into.empty()) return std::size_t{0};
  std::unique_lock lock(transfer.mutex);
  auto ready = [&] { return transfer.available() > 0 || transfer.done; };
  if (auto stopped = transfer.wait(lock, ready, cancel, engine_->options().read_timeout)) {
    engine_->abandon(transfer_, lock, *stopped);
    return body_error(std::move(*stopped));
  }
  if (transfer.available() == 0) {
    // No bytes left and done: an empty failure is the normal end of the body, any other is the
    // transfer's error.
    if (!transfer.failure.empty()) return body_error(transfer.failure);
    return std::size_t{0};
  }
  std::size_t count = std::min(into.size(), transfer.available());
  std::memcpy(into.data(), transfer.buffer.data() + transfer.consumed, count);
  transfer.consumed += count;
  if (transfer.consumed == transfer.buffer.size()) {
    transfer.buffer.clear();
    transfer.consumed = 0;
  } else if (transfer.consumed >= kMaxBuffered / 2) {
    transfer.buffer.erase(0, transfer.consumed);
    transfer.consumed = 0;
  }
  // unpause_queued keeps one resume in flight per pause; waiting until under half of kMaxBuffered
  // leaves room, so the resumed transfer does not pause again on its next delivery.
  bool resume = transfer.paused && !transfer.unpause_queued && !transfer.done &&
                transfer.available() < kMaxBuffered / 2;
  if (resume) transfer.unpause_queued = true;
  lock.unlock();
  if (resume) engine_->resume(transfer_);
  return count;
}

Result<std::string> HttpResponse::read_to_end(std::size_t limit, const CancelCheck& cancel) {
  std::string body;
  std::vector<char> piece(64 * 1024);
  while (body.size() < limit) {
    std::size_t want = std::min(piece.size(), limit - body.size());
    Result<std::size_t> got = read(std::span<char>(piece.data(), want), cancel);
    if (!got) return got.error();
    if (*got == 0) break;
    body.append(piece.data(), *got);
  }
  return body;
}

}  // namespace zelku
