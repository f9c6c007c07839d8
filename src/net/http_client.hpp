// HttpClient: the launcher's blocking HTTPS client. Requests run on one private thread owned by the
// client (libcurl multi interface, one shared connection cache, http_engine.hpp); calling threads
// block until the reply's head arrives and then pull the body piece by piece through
// HttpResponse::read.
//
// Usage:
//   auto client = HttpClient::create(HttpClientOptions{});          // launcher defaults
//   auto reply = (*client)->send({.url = u, .headers = {{"Cache-Control", "no-cache"}}});
//   if (!reply) ... reply.error().render()  -> "error sending request for url (u): ..."
//   if (auto refused = reply->error_for_status(); !refused) ...  // 4xx / 5xx as an error
//   reply->header("content-range");                              // case-insensitive
//   auto piece = reply->read(buffer);                            // 0 bytes = end of body
//   auto body = reply->read_to_end(limit);                       // at most `limit` bytes
//
// Thread-safe: any number of threads may send at once; one HttpResponse belongs to one thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/http_options.hpp"
#include "net/http_response.hpp"
#include "net/http_status.hpp"
#include "net/messages.hpp"
#include "util/error.hpp"

namespace zelku {

struct HttpRequest {
  std::string url;  // absolute https URL, already serialised
  std::vector<std::pair<std::string, std::string>> headers;
};

class HttpClient {
 public:
  // Builds a client and starts its thread. Fails with libcurl's description.
  static Result<std::shared_ptr<HttpClient>> create(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpClientOptions& options() const;

  // Sends a GET and waits for the reply's head. Redirects are never followed: a 3xx is a reply.
  // A transport failure (name lookup, connection, TLS, time-out) reads
  // "error sending request for url (URL): <cause>". Once the client's thread has ended (a failure
  // of libcurl, memory), every pending and every new request fails at once in the same way.
  Result<HttpResponse> send(const HttpRequest& request, const CancelCheck& cancel = {});

 private:
  explicit HttpClient(std::shared_ptr<HttpEngine> engine);
  std::shared_ptr<HttpEngine> engine_;
};

}  // namespace zelku
