/*
 * Prepares a libcurl easy handle for one HTTPS GET and holds the state shared between the engine
 * thread's callbacks and the waiting caller, guarded by the transfer's mutex. on_header builds the
 * head in the incoming_* fields, and publish_head moves it to the public fields and notifies
 * changed. on_body appends to buffer until kMaxBuffered is held, then pauses. finish records the
 * end once and wakes waiters. wait is the caller's side, checking cancel and a deadline between
 * condition-variable waits.
 */
#include "net/http_transfer.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <charconv>

#include "net/messages.hpp"
#include "util/sentence.hpp"

namespace zelku {
namespace {

using Clock = std::chrono::steady_clock;

// Longest single wait of a blocked caller, so cancellation checks run often enough.
constexpr std::chrono::milliseconds kPollInterval{200};

// Leading spaces and tabs are cut, and trailing ones along with CR and LF, so header lines also
// lose their line ending.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Sockets are opened close-on-exec so a started game never inherits a connection.
curl_socket_t open_cloexec_socket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// libcurl's header callback: the status line, the fields and the blank line that ends a head.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  std::size_t length = size * count;
  try {
    std::string_view line(data, length);
    std::lock_guard lock(transfer.mutex);
    if (transfer.head_ready) return length;  // trailers
    if (line.starts_with("HTTP/")) {
      transfer.incoming_headers.clear();
      transfer.incoming_reason.clear();
      transfer.incoming_status = 0;
      std::size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        std::string_view rest = line.substr(space + 1);
        // At most three digits are parsed. For "HTTP/1.1 404 Not Found", rest is "404 Not Found",
        // giving status 404 and reason "Not Found". For "HTTP/2 200" there is no second space, so
        // the reason stays empty.
        std::from_chars(rest.data(), rest.data() + std::min<std::size_t>(rest.size(), 3),
                        transfer.incoming_status);
        std::size_t reason_at = rest.find(' ');
        if (reason_at != std::string_view::npos) {
          transfer.incoming_reason = std::string(trim_blanks(rest.substr(reason_at + 1)));
        }
      }
    } else if (trim_blanks(line).empty()) {
      // 1xx heads are interim and discarded; a status below 100, such as 0 from an unparsable
      // status line, is published as final.
      if (transfer.incoming_status >= 200 || transfer.incoming_status < 100) {
        transfer.publish_head();
      } else {
        transfer.incoming_headers.clear();  // an interim 1xx head
      }
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      transfer.incoming_headers.emplace_back(std::string(trim_blanks(line.substr(0, colon))),
                                             std::string(trim_blanks(line.substr(colon + 1))));
    }
    return length;
  } catch (...) {
    // Returning 0 after an exception makes libcurl end the transfer with an error instead of
    // letting the exception cross the C callback.
    return 0;
  }
}

// libcurl's body callback: buffers the bytes for the reader, or pauses the transfer while the
// buffer is full.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  std::size_t length = size * count;
  try {
    std::lock_guard lock(transfer.mutex);
    // Returning 0 fails the transfer in libcurl once the reader has gone.
    if (transfer.aborted) return 0;
    // Bytes arriving before a published head publish whatever head was gathered, so a caller
    // waiting for the head wakes.
    if (!transfer.head_ready) transfer.publish_head();
    // When full, nothing is taken and libcurl keeps this delivery to pass again after unpause;
    // read queues that resume.
    if (transfer.available() >= kMaxBuffered) {
      transfer.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (transfer.consumed > 0 && transfer.consumed == transfer.buffer.size()) {
      transfer.buffer.clear();
      transfer.consumed = 0;
    }
    transfer.buffer.append(data, length);
    transfer.changed.notify_all();
    return length;
  } catch (...) {
    return 0;
  }
}

}  // namespace

HttpTransfer::~HttpTransfer() {
  if (easy != nullptr) curl_easy_cleanup(easy);
  if (request_headers != nullptr) curl_slist_free_all(request_headers);
}

// The handle leaves the multi set before cleanup, and easy is nulled so the destructor does not
// clean it up twice.
void HttpTransfer::release_handle(CURLM* multi) {
  if (easy == nullptr) return;
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  easy = nullptr;
}

void HttpTransfer::publish_head() {
  head_ready = true;
  status = incoming_status;
  reason = std::move(incoming_reason);
  headers = std::move(incoming_headers);
  changed.notify_all();
}

void HttpTransfer::finish(std::string why) {
  std::lock_guard lock(mutex);
  if (done) return;
  done = true;
  failure = std::move(why);
  // A successful end with no head publishes what was gathered, with the status collect_finished
  // filled in from libcurl's response code.
  if (!head_ready && failure.empty()) publish_head();
  changed.notify_all();
}

void HttpTransfer::fail(const std::string& why) noexcept {
  try {
    finish(why);
  } catch (...) {
    finish(std::string(kClientEnded));  // fits the string's own storage: no allocation
  }
}

std::optional<std::string> HttpTransfer::wait(
    std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
    const CancelCheck& cancel, std::optional<std::chrono::milliseconds> read_timeout) {
  std::optional<Clock::time_point> deadline;
  if (read_timeout) deadline = Clock::now() + *read_timeout;
  while (!ready()) {
    // The cancel check runs unlocked, so it may take its own locks or run long without blocking
    // the engine's callbacks.
    if (cancel) {
      lock.unlock();
      bool stop = cancel();
      lock.lock();
      if (stop && !ready()) return std::string(kRequestCancelled);
    }
    auto slice = Clock::now() + kPollInterval;
    if (deadline) {
      // With a read_timeout of 0, a wait that is not ready ends at once with kReadTimedOut; with
      // 1000 ms it waits in slices of up to 200 ms.
      if (Clock::now() >= *deadline) return std::string(kReadTimedOut);
      slice = std::min(slice, *deadline);
    }
    changed.wait_until(lock, slice);
  }
  return std::nullopt;
}

Result<std::shared_ptr<HttpTransfer>> make_transfer(const std::string& url,
                                                    const HeaderFields& request_headers,
                                                    const HttpClientOptions& options) {
  auto transfer = std::make_shared<HttpTransfer>();
  transfer->url = url;
  // The body buffer holds at most kMaxBuffered plus one delivery: allocated once, not regrown.
  transfer->buffer.reserve(kMaxBuffered + CURL_MAX_WRITE_SIZE);
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return send_error(url, std::string(kNoTransfer));
  transfer->easy = easy;
  for (const auto& [name, value] : request_headers) {
    std::string line = name + ": " + value;
    curl_slist* grown = curl_slist_append(transfer->request_headers, line.c_str());
    if (grown == nullptr) return send_error(url, std::string(kOutOfMemory));
    transfer->request_headers = grown;
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  // Only https is allowed, and with FOLLOWLOCATION off a 3xx comes back as the reply.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters because it runs off
  // the main thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(options.connect_timeout.count()));
  if (options.request_timeout) {
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.request_timeout->count()));
  }
  if (options.user_agent) curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent->c_str());
  if (options.ca_file) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file->c_str());
    // Clearing CAPATH makes ca_file the only source of trusted authorities.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  if (transfer->request_headers != nullptr) {
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->request_headers);
  }
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &open_cloexec_socket);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  // The raw pointer stays valid for the callbacks, because the easy handle is cleaned up by
  // release_handle or the destructor, both before the transfer is freed.
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  return transfer;
}

LauncherError send_error(std::string_view url, std::string cause) {
  return LauncherError(fill_in(kSendFailed, {url}), LauncherError(std::move(cause)));
}

}  // namespace zelku
