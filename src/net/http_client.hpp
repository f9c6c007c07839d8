// HttpClient: the launcher's blocking HTTPS client. Requests run on one private thread owned by the
// client (libcurl multi interface, one shared connection cache); calling threads block until the
// reply's head arrives and then pull the body piece by piece through HttpResponse::read.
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
// Dropping an HttpResponse before its body ended aborts that transfer (its connection is closed).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace zelku {

// Settings fixed when a client is built. The defaults are those of the launcher's shared client.
struct HttpClientOptions {
  // Sent as the User-Agent header of every request; none when absent.
  std::optional<std::string> user_agent = std::string("ZelkuLauncher/0.1");
  std::chrono::milliseconds connect_timeout{10'000};
  // Whole-request limit (head and body); none when absent.
  std::optional<std::chrono::milliseconds> request_timeout = std::chrono::milliseconds{45'000};
  // Longest wait for the reply's head, and again for each body read; none when absent.
  std::optional<std::chrono::milliseconds> read_timeout;
  // Idle connections kept for reuse.
  std::size_t max_idle_connections = 8;
  // PEM file of the certificate authorities to trust in place of the system's (tests).
  std::optional<std::string> ca_file;
  // Called on the client's thread before each round of transfers; an exception thrown there ends
  // the thread as a failure of libcurl would (tests).
  std::function<void()> before_round;
};

// Polled while a caller waits (at least every 200 ms); returning true ends the wait.
using CancelCheck = std::function<bool()>;

// The sentence of the error a wait ends with when its CancelCheck fired. Callers that cancel for a
// reason of their own (a pause) report that reason instead.
inline constexpr std::string_view kRequestCancelled = "Request cancelled.";

struct HttpRequest {
  std::string url;  // absolute https URL, already serialised
  std::vector<std::pair<std::string, std::string>> headers;
};

// "HTTP status client error (404 Not Found) for url (URL)" for 400-499, "... server error ..." for
// 500-599; success otherwise.
Status status_error(int status, std::string_view url);
// The standard reason phrase of a status code ("Not Found"), empty when unknown.
std::string_view canonical_reason(int status);

class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  int status() const;
  // The reason phrase the server sent (empty for HTTP/2).
  const std::string& reason() const;
  const std::string& url() const;
  // All header fields in arrival order, names as sent.
  const std::vector<std::pair<std::string, std::string>>& headers() const;
  // The first field named `name` (compared without regard to ASCII case), without surrounding
  // blanks.
  std::optional<std::string> header(std::string_view name) const;
  // The Content-Length header as a number, when present and well formed.
  std::optional<std::uint64_t> content_length() const;
  // status_error(status(), url()).
  Status error_for_status() const;

  // Reads up to into.size() body bytes; 0 means the body has ended. A failure after the head reads
  // "error reading a body from connection: <cause>".
  Result<std::size_t> read(std::span<char> into, const CancelCheck& cancel = {});
  // Reads the body until it ends or `limit` bytes are held, whichever comes first; never keeps more
  // than `limit` bytes (ask for one byte over a cap to detect an oversized body).
  Result<std::string> read_to_end(std::size_t limit, const CancelCheck& cancel = {});

  struct Transfer;

 private:
  friend class HttpClient;
  struct Engine;
  HttpResponse(std::shared_ptr<Engine> engine, std::shared_ptr<Transfer> transfer);
  std::shared_ptr<Engine> engine_;
  std::shared_ptr<Transfer> transfer_;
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
  explicit HttpClient(std::shared_ptr<HttpResponse::Engine> engine);
  std::shared_ptr<HttpResponse::Engine> engine_;
};

}  // namespace zelku
