#include "net/http_client.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace zelku {
namespace {

using Clock = std::chrono::steady_clock;

// Body bytes buffered per transfer before the transfer is paused until the reader catches up.
constexpr std::size_t kMaxBuffered = 1024 * 1024;
// Longest single wait of a blocked caller, so cancellation checks run often enough.
constexpr std::chrono::milliseconds kPollInterval{200};

std::once_flag curl_global_once;
CURLcode curl_global_status = CURLE_OK;

bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

LauncherError send_error(const std::string& url, std::string cause) {
  return LauncherError("error sending request for url (" + url + ")",
                       LauncherError(std::move(cause)));
}

LauncherError body_error(std::string cause) {
  return LauncherError("error reading a body from connection", LauncherError(std::move(cause)));
}

// Sockets are opened close-on-exec so a started game never inherits a connection.
curl_socket_t open_cloexec_socket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

struct HttpResponse::Transfer {
  std::string url;
  CURL* easy = nullptr;
  curl_slist* request_headers = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};

  std::mutex mutex;
  std::condition_variable changed;
  // Head as it arrives (engine thread only until published).
  int incoming_status = 0;
  std::string incoming_reason;
  std::vector<std::pair<std::string, std::string>> incoming_headers;
  // Published under `mutex`.
  bool head_ready = false;
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string buffer;
  std::size_t consumed = 0;
  bool paused = false;
  bool unpause_queued = false;
  bool done = false;
  bool aborted = false;
  std::string failure;  // empty when the transfer ended well

  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (request_headers != nullptr) curl_slist_free_all(request_headers);
  }

  // Engine thread: takes the handle out of the transfer set and frees it, so the connection goes
  // back to the shared cache from the thread that owns the cache.
  void release_handle(CURLM* multi) {
    if (easy == nullptr) return;
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    easy = nullptr;
  }

  std::size_t available() const { return buffer.size() - consumed; }

  void publish_head() {
    head_ready = true;
    status = incoming_status;
    reason = std::move(incoming_reason);
    headers = std::move(incoming_headers);
    changed.notify_all();
  }
};

struct HttpResponse::Engine {
  HttpClientOptions options;
  CURLM* multi = nullptr;
  std::thread thread;

  std::mutex mutex;
  bool stopping = false;
  // Set when the thread has ended: no transfer is queued any more, each fails at once.
  bool ended = false;
  std::string end_reason;
  std::vector<std::shared_ptr<Transfer>> to_add;
  std::vector<std::shared_ptr<Transfer>> to_remove;
  std::vector<std::shared_ptr<Transfer>> to_unpause;

  // Engine thread only (and the destructor once the thread has ended).
  std::map<CURL*, std::shared_ptr<Transfer>> active;

  ~Engine() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    if (multi != nullptr) curl_multi_wakeup(multi);
    if (thread.joinable()) {
      thread.join();
    } else {
      end("the HTTP client was shut down");
    }
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  void post(std::vector<std::shared_ptr<Transfer>>& queue, std::shared_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex);
      if (ended) {
        if (&queue == &to_add) fail(*transfer, end_reason);
        return;
      }
      queue.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi);
  }

  static void finish(Transfer& transfer, std::string failure) {
    std::lock_guard lock(transfer.mutex);
    if (transfer.done) return;
    transfer.done = true;
    transfer.failure = std::move(failure);
    if (!transfer.head_ready && transfer.failure.empty()) transfer.publish_head();
    transfer.changed.notify_all();
  }

  // Fails a transfer for `why`; short of memory for the text, with a shorter one.
  static void fail(Transfer& transfer, const std::string& why) noexcept {
    try {
      finish(transfer, why);
    } catch (...) {
      finish(transfer, "client ended");  // fits the string's own storage: no allocation
    }
  }

  void run() noexcept {
    std::string why;
    try {
      why = loop();
    } catch (const std::exception& e) {
      try {
        why = std::string("the HTTP client stopped: ") + e.what();
      } catch (...) {
      }
    } catch (...) {
    }
    end(std::move(why));
  }

  // The thread's last act: from here every queued, running and later transfer fails with `why`.
  void end(std::string why) noexcept {
    std::vector<std::shared_ptr<Transfer>> queued;
    {
      std::lock_guard lock(mutex);
      ended = true;
      end_reason = why.empty() ? std::string("client ended") : std::move(why);
      queued.swap(to_add);
      to_remove.clear();
      to_unpause.clear();
    }
    for (auto& entry : active) {
      entry.second->release_handle(multi);
      fail(*entry.second, end_reason);
    }
    active.clear();
    for (auto& transfer : queued) fail(*transfer, end_reason);
  }

  bool apply_commands() {
    std::vector<std::shared_ptr<Transfer>> adds, removes, unpauses;
    {
      std::lock_guard lock(mutex);
      if (stopping) return false;
      adds.swap(to_add);
      removes.swap(to_remove);
      unpauses.swap(to_unpause);
    }
    for (auto& transfer : adds) {
      CURLMcode added = curl_multi_add_handle(multi, transfer->easy);
      if (added != CURLM_OK) {
        finish(*transfer, curl_multi_strerror(added));
        continue;
      }
      active.emplace(transfer->easy, transfer);
    }
    for (auto& transfer : removes) {
      auto found = active.find(transfer->easy);
      if (found == active.end()) continue;
      active.erase(found);
      transfer->release_handle(multi);
      finish(*transfer, std::string(kRequestCancelled));
    }
    for (auto& transfer : unpauses) {
      if (active.find(transfer->easy) == active.end()) continue;
      {
        std::lock_guard lock(transfer->mutex);
        transfer->paused = false;
        transfer->unpause_queued = false;
      }
      curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
    }
    return true;
  }

  void collect_finished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      CURLcode result = message->data.result;
      auto found = active.find(easy);
      if (found == active.end()) continue;
      std::shared_ptr<Transfer> transfer = found->second;
      active.erase(found);
      std::string failure;
      if (result != CURLE_OK) {
        failure = transfer->error_buffer[0] != '\0' ? std::string(transfer->error_buffer)
                                                    : std::string(curl_easy_strerror(result));
      } else {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        std::lock_guard lock(transfer->mutex);
        if (!transfer->head_ready && transfer->incoming_status == 0) {
          transfer->incoming_status = static_cast<int>(code);
        }
      }
      transfer->release_handle(multi);
      finish(*transfer, std::move(failure));
    }
  }

  // Runs transfers until the client stops; gives why it ended.
  std::string loop() {
    for (;;) {
      if (options.before_round) options.before_round();
      if (!apply_commands()) return "the HTTP client was shut down";
      int running = 0;
      CURLMcode performed = curl_multi_perform(multi, &running);
      if (performed != CURLM_OK) return curl_multi_strerror(performed);
      collect_finished();
      CURLMcode polled = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      if (polled != CURLM_OK) return curl_multi_strerror(polled);
    }
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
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
          std::from_chars(rest.data(), rest.data() + std::min<std::size_t>(rest.size(), 3),
                          transfer.incoming_status);
          std::size_t reason_at = rest.find(' ');
          if (reason_at != std::string_view::npos) {
            transfer.incoming_reason = std::string(trim_blanks(rest.substr(reason_at + 1)));
          }
        }
      } else if (trim_blanks(line).empty()) {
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
      return 0;
    }
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t length = size * count;
    try {
      std::lock_guard lock(transfer.mutex);
      if (transfer.aborted) return 0;
      if (!transfer.head_ready) transfer.publish_head();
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
};

namespace {

// Waits on `transfer` until `ready` holds, the caller cancels or the read time-out passes.
// Returns an empty text when ready, else the reason the wait ended.
template <class Ready>
std::optional<std::string> wait_for(HttpResponse::Transfer& transfer,
                                    std::unique_lock<std::mutex>& lock, const Ready& ready,
                                    const CancelCheck& cancel,
                                    std::optional<std::chrono::milliseconds> read_timeout) {
  std::optional<Clock::time_point> deadline;
  if (read_timeout) deadline = Clock::now() + *read_timeout;
  while (!ready()) {
    if (cancel) {
      lock.unlock();
      bool stop = cancel();
      lock.lock();
      if (stop && !ready()) return std::string(kRequestCancelled);
    }
    auto slice = Clock::now() + kPollInterval;
    if (deadline) {
      if (Clock::now() >= *deadline) return std::string("operation timed out");
      slice = std::min(slice, *deadline);
    }
    transfer.changed.wait_until(lock, slice);
  }
  return std::nullopt;
}

}  // namespace

// ---- status texts ----

std::string_view canonical_reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return {};
  }
}

Status status_error(int status, std::string_view url) {
  std::string_view kind;
  if (status >= 400 && status <= 499) {
    kind = "client";
  } else if (status >= 500 && status <= 599) {
    kind = "server";
  } else {
    return {};
  }
  std::string_view reason = canonical_reason(status);
  std::string text = "HTTP status " + std::string(kind) + " error (" + std::to_string(status) +
                     " " + std::string(reason.empty() ? "<unknown status code>" : reason) +
                     ") for url (" + std::string(url) + ")";
  return LauncherError(std::move(text));
}

// ---- HttpResponse ----

HttpResponse::HttpResponse(std::shared_ptr<Engine> engine, std::shared_ptr<Transfer> transfer)
    : engine_(std::move(engine)), transfer_(std::move(transfer)) {}

HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
  if (this != &other) {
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
      engine_->post(engine_->to_remove, transfer_);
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
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

Status HttpResponse::error_for_status() const { return status_error(status(), url()); }

Result<std::size_t> HttpResponse::read(std::span<char> into, const CancelCheck& cancel) {
  Transfer& transfer = *transfer_;
  if (into.empty()) return std::size_t{0};
  std::unique_lock lock(transfer.mutex);
  auto ready = [&] { return transfer.available() > 0 || transfer.done; };
  if (auto stopped = wait_for(transfer, lock, ready, cancel, engine_->options.read_timeout)) {
    transfer.aborted = true;
    transfer.done = true;
    transfer.failure = *stopped;
    lock.unlock();
    engine_->post(engine_->to_remove, transfer_);
    return body_error(std::move(*stopped));
  }
  if (transfer.available() == 0) {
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
  bool resume = transfer.paused && !transfer.unpause_queued && !transfer.done &&
                transfer.available() < kMaxBuffered / 2;
  if (resume) transfer.unpause_queued = true;
  lock.unlock();
  if (resume) engine_->post(engine_->to_unpause, transfer_);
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

// ---- HttpClient ----

HttpClient::HttpClient(std::shared_ptr<HttpResponse::Engine> engine) : engine_(std::move(engine)) {}

HttpClient::~HttpClient() = default;

const HttpClientOptions& HttpClient::options() const { return engine_->options; }

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
  std::call_once(curl_global_once,
                 [] { curl_global_status = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (curl_global_status != CURLE_OK) {
    return LauncherError("Could not start the HTTP client.",
                         LauncherError(curl_easy_strerror(curl_global_status)));
  }
  auto engine = std::make_shared<HttpResponse::Engine>();
  engine->options = std::move(options);
  engine->multi = curl_multi_init();
  if (engine->multi == nullptr) {
    return LauncherError("Could not start the HTTP client.",
                         LauncherError("libcurl could not create a transfer set"));
  }
  curl_multi_setopt(engine->multi, CURLMOPT_MAXCONNECTS,
                    static_cast<long>(engine->options.max_idle_connections));
  try {
    HttpResponse::Engine* raw = engine.get();
    engine->thread = std::thread([raw] { raw->run(); });
  } catch (const std::exception& e) {
    return LauncherError("Could not start the HTTP client.", LauncherError(e.what()));
  }
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(engine)));
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request, const CancelCheck& cancel) {
  const HttpClientOptions& options = engine_->options;
  auto transfer = std::make_shared<HttpResponse::Transfer>();
  transfer->url = request.url;
  // The body buffer holds at most kMaxBuffered plus one delivery: allocated once, not regrown.
  transfer->buffer.reserve(kMaxBuffered + CURL_MAX_WRITE_SIZE);
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return send_error(request.url, "libcurl could not create a transfer");
  transfer->easy = easy;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    curl_slist* grown = curl_slist_append(transfer->request_headers, line.c_str());
    if (grown == nullptr) return send_error(request.url, "out of memory");
    transfer->request_headers = grown;
  }
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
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
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  if (transfer->request_headers != nullptr) {
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->request_headers);
  }
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &open_cloexec_socket);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpResponse::Engine::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpResponse::Engine::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());

  engine_->post(engine_->to_add, transfer);

  std::unique_lock lock(transfer->mutex);
  auto ready = [&] { return transfer->head_ready || transfer->done; };
  if (auto stopped = wait_for(*transfer, lock, ready, cancel, options.read_timeout)) {
    transfer->aborted = true;
    transfer->done = true;
    transfer->failure = *stopped;
    lock.unlock();
    engine_->post(engine_->to_remove, transfer);
    return send_error(request.url, std::move(*stopped));
  }
  if (!transfer->head_ready) return send_error(request.url, transfer->failure);
  lock.unlock();
  return HttpResponse(engine_, std::move(transfer));
}

}  // namespace zelku
