// The settings of an HttpClient, fixed when it is built, and the cancel check a waiting caller
// passes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zelku {

// The defaults are those of the launcher's shared client.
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

// Polled while a caller waits (at least every 200 ms); returning true ends the wait with
// kRequestCancelled. Callers that cancel for a reason of their own (a pause) report that reason
// instead.
using CancelCheck = std::function<bool()>;

}  // namespace zelku
