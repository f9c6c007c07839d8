/*
 * Runs one libcurl multi handle on a private thread. Callers post transfers to three mutex-guarded
 * queues (add, remove, unpause) and wake the thread. Each round of loop applies the queues,
 * performs, collects finished transfers and polls. When loop returns or throws, end marks the
 * engine ended and fails every transfer it holds, and post fails later adds at once. The
 * destructor sets stopping_, wakes the thread and joins it before the multi handle is freed.
 */
#include "net/http_engine.hpp"

#include <exception>

#include "net/messages.hpp"
#include "util/sentence.hpp"

namespace zelku {
namespace {

// curl_global_init runs once per process; its result is kept so every later start reports the same
// failure.
std::once_flag curl_global_once;
CURLcode curl_global_status = CURLE_OK;

LauncherError start_failure(std::string cause) {
  return LauncherError(std::string(kClientStartFailed), LauncherError(std::move(cause)));
}

}  // namespace

Result<std::shared_ptr<HttpEngine>> HttpEngine::start(HttpClientOptions options) {
  std::call_once(curl_global_once,
                 [] { curl_global_status = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (curl_global_status != CURLE_OK) return start_failure(curl_easy_strerror(curl_global_status));
  std::shared_ptr<HttpEngine> engine(new HttpEngine(std::move(options)));
  engine->multi_ = curl_multi_init();
  if (engine->multi_ == nullptr) return start_failure(std::string(kNoTransferSet));
  curl_multi_setopt(engine->multi_, CURLMOPT_MAXCONNECTS,
                    static_cast<long>(engine->options_.max_idle_connections));
  try {
    HttpEngine* raw = engine.get();
    // The thread gets a raw pointer; the engine outlives it because the destructor joins the
    // thread before anything is freed.
    engine->thread_ = std::thread([raw] { raw->run(); });
  } catch (const std::exception& e) {
    // The engine is dropped here with no joinable thread, so its destructor calls end itself
    // instead of joining.
    return start_failure(e.what());
  }
  return engine;
}

HttpEngine::~HttpEngine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
  if (thread_.joinable()) {
    thread_.join();
  } else {
    end(std::string(kClientShutDown));
  }
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

void HttpEngine::add(std::shared_ptr<HttpTransfer> transfer) { post(to_add_, std::move(transfer)); }

void HttpEngine::remove(std::shared_ptr<HttpTransfer> transfer) {
  post(to_remove_, std::move(transfer));
}

void HttpEngine::resume(std::shared_ptr<HttpTransfer> transfer) {
  post(to_unpause_, std::move(transfer));
}

void HttpEngine::abandon(const std::shared_ptr<HttpTransfer>& transfer,
                         std::unique_lock<std::mutex>& lock, const std::string& why) {
  // Set under the caller's lock so on_body stops taking bytes, and finish, when the engine later
  // removes the transfer, leaves this failure unchanged.
  transfer->aborted = true;
  transfer->done = true;
  transfer->failure = why;
  lock.unlock();
  remove(transfer);
}

void HttpEngine::post(std::vector<std::shared_ptr<HttpTransfer>>& queue,
                      std::shared_ptr<HttpTransfer> transfer) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) {
      // After the end, an add fails the transfer at once so its waiter wakes; removes and unpauses
      // are dropped since nothing is running.
      if (&queue == &to_add_) transfer->fail(end_reason_);
      return;
    }
    queue.push_back(std::move(transfer));
  }
  curl_multi_wakeup(multi_);
}

void HttpEngine::run() noexcept {
  std::string why;
  try {
    why = loop();
  } catch (const std::exception& e) {
    try {
      // fill_in may itself throw; then why stays empty and end substitutes kClientEnded.
      why = fill_in(kClientStopped, {e.what()});
    } catch (...) {
    }
  } catch (...) {
  }
  end(std::move(why));
}

// The thread's last act: from here every queued, running and later transfer fails with `why`.
void HttpEngine::end(std::string why) noexcept {
  std::vector<std::shared_ptr<HttpTransfer>> queued;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    end_reason_ = why.empty() ? std::string(kClientEnded) : std::move(why);
    queued.swap(to_add_);
    to_remove_.clear();
    to_unpause_.clear();
  }
  for (auto& entry : active_) {
    entry.second->release_handle(multi_);
    entry.second->fail(end_reason_);
  }
  active_.clear();
  for (auto& transfer : queued) transfer->fail(end_reason_);
}

bool HttpEngine::apply_commands() {
  std::vector<std::shared_ptr<HttpTransfer>> adds, removes, unpauses;
  {
    std::lock_guard lock(mutex_);
    // Once stopping_ is set the queues are left unapplied; loop returns and end fails whatever is
    // still queued or active.
    if (stopping_) return false;
    adds.swap(to_add_);
    removes.swap(to_remove_);
    unpauses.swap(to_unpause_);
  }
  for (auto& transfer : adds) {
    CURLMcode added = curl_multi_add_handle(multi_, transfer->easy);
    if (added != CURLM_OK) {
      transfer->finish(curl_multi_strerror(added));
      continue;
    }
    active_.emplace(transfer->easy, transfer);
  }
  for (auto& transfer : removes) {
    auto found = active_.find(transfer->easy);
    if (found == active_.end()) continue;
    active_.erase(found);
    transfer->release_handle(multi_);
    transfer->finish(std::string(kRequestCancelled));
  }
  for (auto& transfer : unpauses) {
    if (active_.find(transfer->easy) == active_.end()) continue;
    {
      std::lock_guard lock(transfer->mutex);
      // Flags are cleared before CURLPAUSE_CONT and with the mutex released, because resuming can
      // call on_body at once, which takes the same mutex and may pause again.
      transfer->paused = false;
      transfer->unpause_queued = false;
    }
    curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
  }
  return true;
}

void HttpEngine::collect_finished() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    CURLcode result = message->data.result;
    auto found = active_.find(easy);
    if (found == active_.end()) continue;
    std::shared_ptr<HttpTransfer> transfer = found->second;
    active_.erase(found);
    std::string failure;
    if (result != CURLE_OK) {
      // The error buffer holds libcurl's detailed message when it wrote one; otherwise the code's
      // generic text is used.
      failure = transfer->error_buffer[0] != '\0' ? std::string(transfer->error_buffer)
                                                  : std::string(curl_easy_strerror(result));
    } else {
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      std::lock_guard lock(transfer->mutex);
      // When no status line was parsed, the response code libcurl reports is kept, so the head
      // published by finish still carries a status.
      if (!transfer->head_ready && transfer->incoming_status == 0) {
        transfer->incoming_status = static_cast<int>(code);
      }
    }
    transfer->release_handle(multi_);
    transfer->finish(std::move(failure));
  }
}

// Runs transfers until the client stops; gives why it ended.
std::string HttpEngine::loop() {
  for (;;) {
    if (options_.before_round) options_.before_round();
    if (!apply_commands()) return std::string(kClientShutDown);
    int running = 0;
    CURLMcode performed = curl_multi_perform(multi_, &running);
    if (performed != CURLM_OK) return curl_multi_strerror(performed);
    collect_finished();
    // Sleeps until socket activity or a wakeup from post or the destructor, at most 1000 ms, so
    // before_round still runs about once a second.
    CURLMcode polled = curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    if (polled != CURLM_OK) return curl_multi_strerror(polled);
  }
}

}  // namespace zelku
