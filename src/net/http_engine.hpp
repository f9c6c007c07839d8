// The HttpClient's own thread: one libcurl transfer set (multi handle) with its shared connection
// cache, run until the client is dropped. Callers hand transfers to it through queues the thread
// applies at the start of each round. Once the thread has ended (a failure of libcurl, memory),
// every queued, running and later transfer fails at once with the reason it ended.
#pragma once

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_options.hpp"
#include "net/http_transfer.hpp"
#include "util/error.hpp"

namespace zelku {

class HttpEngine {
 public:
  // Creates the transfer set and starts the thread. Fails with libcurl's description.
  static Result<std::shared_ptr<HttpEngine>> start(HttpClientOptions options);
  ~HttpEngine();
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  const HttpClientOptions& options() const { return options_; }

  // Starts a prepared transfer.
  void add(std::shared_ptr<HttpTransfer> transfer);
  // Ends a transfer nobody reads any more; its connection is closed.
  void remove(std::shared_ptr<HttpTransfer> transfer);
  // Lets a transfer paused on a full buffer go on.
  void resume(std::shared_ptr<HttpTransfer> transfer);
  // For a caller whose wait on `transfer` ended for `why` (cancel, time-out): marks the transfer
  // ended under `lock` (of its mutex), releases the lock and removes the transfer.
  void abandon(const std::shared_ptr<HttpTransfer>& transfer, std::unique_lock<std::mutex>& lock,
               const std::string& why);

 private:
  explicit HttpEngine(HttpClientOptions options) : options_(std::move(options)) {}

  void post(std::vector<std::shared_ptr<HttpTransfer>>& queue,
            std::shared_ptr<HttpTransfer> transfer);
  void run() noexcept;
  std::string loop();
  bool apply_commands();
  void collect_finished();
  void end(std::string why) noexcept;

  HttpClientOptions options_;
  CURLM* multi_ = nullptr;
  std::thread thread_;

  std::mutex mutex_;
  bool stopping_ = false;
  // Set when the thread has ended: no transfer is queued any more, each fails at once.
  bool ended_ = false;
  std::string end_reason_;
  std::vector<std::shared_ptr<HttpTransfer>> to_add_;
  std::vector<std::shared_ptr<HttpTransfer>> to_remove_;
  std::vector<std::shared_ptr<HttpTransfer>> to_unpause_;

  // Engine thread only (and the destructor once the thread has ended).
  std::map<CURL*, std::shared_ptr<HttpTransfer>> active_;
};

}  // namespace zelku
