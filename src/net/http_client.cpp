/*
 * Builds a client over a started HttpEngine and sends one GET. The transfer is prepared, queued to
 * the engine's thread, and the caller blocks on the transfer's mutex until the head arrives, the
 * transfer ends, the cancel check fires or the read time-out passes. The response shares the
 * engine and the transfer, so body reads continue against the same thread.
 */
#include "net/http_client.hpp"

#include "net/http_engine.hpp"
#include "net/http_transfer.hpp"

namespace zelku {

HttpClient::HttpClient(std::shared_ptr<HttpEngine> engine) : engine_(std::move(engine)) {}

HttpClient::~HttpClient() = default;

const HttpClientOptions& HttpClient::options() const { return engine_->options(); }

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
  Result<std::shared_ptr<HttpEngine>> engine = HttpEngine::start(std::move(options));
  if (!engine) return engine.error();
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(*engine)));
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request, const CancelCheck& cancel) {
  Result<std::shared_ptr<HttpTransfer>> made =
      make_transfer(request.url, request.headers, engine_->options());
  if (!made) return made.error();
  std::shared_ptr<HttpTransfer> transfer = std::move(*made);
  engine_->add(transfer);

  std::unique_lock lock(transfer->mutex);
  auto ready = [&] { return transfer->head_ready || transfer->done; };
  if (auto stopped = transfer->wait(lock, ready, cancel, engine_->options().read_timeout)) {
    engine_->abandon(transfer, lock, *stopped);
    return send_error(request.url, std::move(*stopped));
  }
  // Done without a head means the transfer ended before any head; finish publishes a head on every
  // empty failure, so failure holds the cause here.
  if (!transfer->head_ready) return send_error(request.url, transfer->failure);
  lock.unlock();
  return HttpResponse(engine_, std::move(transfer));
}

}  // namespace zelku
