// HttpResponse: one reply of an HttpClient, its head already received, its body pulled piece by
// piece from the client's thread. One response belongs to one thread; dropping it before its body
// ended aborts that transfer (its connection is closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_options.hpp"
#include "util/error.hpp"

namespace zelku {

class HttpEngine;
struct HttpTransfer;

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

 private:
  friend class HttpClient;
  HttpResponse(std::shared_ptr<HttpEngine> engine, std::shared_ptr<HttpTransfer> transfer);
  std::shared_ptr<HttpEngine> engine_;
  std::shared_ptr<HttpTransfer> transfer_;
};

}  // namespace zelku
