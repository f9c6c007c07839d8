// One request of an HttpClient as the client's thread and the waiting caller share it: the libcurl
// transfer, the reply's head as it arrives and the body buffered between them. Everything below
// `mutex` is guarded by it.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_options.hpp"
#include "util/error.hpp"

namespace zelku {

// Body bytes buffered per transfer before the transfer is paused until the reader catches up.
inline constexpr std::size_t kMaxBuffered = 1024 * 1024;

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct HttpTransfer {
  std::string url;
  CURL* easy = nullptr;
  curl_slist* request_headers = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};

  std::mutex mutex;
  std::condition_variable changed;
  // Head as it arrives (engine thread only until published).
  int incoming_status = 0;
  std::string incoming_reason;
  HeaderFields incoming_headers;
  // Published under `mutex`.
  bool head_ready = false;
  int status = 0;
  std::string reason;
  HeaderFields headers;
  std::string buffer;
  std::size_t consumed = 0;
  bool paused = false;
  bool unpause_queued = false;
  bool done = false;
  bool aborted = false;
  std::string failure;  // empty when the transfer ended well

  HttpTransfer() = default;
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;
  ~HttpTransfer();

  // Engine thread: takes the handle out of the transfer set and frees it, so the connection goes
  // back to the shared cache from the thread that owns the cache.
  void release_handle(CURLM* multi);

  std::size_t available() const { return buffer.size() - consumed; }

  // Under `mutex`: the head that arrived becomes the reply's head.
  void publish_head();

  // Ends the transfer; an empty `failure` means it ended well.
  void finish(std::string failure);
  // Fails the transfer for `why`; short of memory for the text, with a shorter one.
  void fail(const std::string& why) noexcept;

  // Under `lock` (of `mutex`): waits until `ready` holds, the caller cancels or the read time-out
  // passes. Gives nothing when ready, else the reason the wait ended.
  std::optional<std::string> wait(std::unique_lock<std::mutex>& lock,
                                  const std::function<bool()>& ready, const CancelCheck& cancel,
                                  std::optional<std::chrono::milliseconds> read_timeout);
};

// The transfer of one GET of `url`: its libcurl handle set up with the client's options and the
// request's header fields. Faults read as a failed send.
Result<std::shared_ptr<HttpTransfer>> make_transfer(const std::string& url,
                                                    const HeaderFields& request_headers,
                                                    const HttpClientOptions& options);

// "error sending request for url (URL): <cause>".
LauncherError send_error(std::string_view url, std::string cause);

}  // namespace zelku
