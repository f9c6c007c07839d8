// The HTTP client's sentences, byte for byte as the page and the user see them. The page knows a
// transport failure by "error sending request", a refused status by "status client error" or
// "status server error", and a time-out by "timed out".
#pragma once

#include <string_view>

namespace zelku {

// Requests
inline constexpr std::string_view kSendFailed = "error sending request for url ({})";
inline constexpr std::string_view kBodyReadFailed = "error reading a body from connection";
inline constexpr std::string_view kRequestCancelled = "Request cancelled.";
inline constexpr std::string_view kReadTimedOut = "operation timed out";
inline constexpr std::string_view kNoTransfer = "libcurl could not create a transfer";
inline constexpr std::string_view kOutOfMemory = "out of memory";

// Refused statuses: code, reason phrase, url
inline constexpr std::string_view kClientErrorStatus =
    "HTTP status client error ({} {}) for url ({})";
inline constexpr std::string_view kServerErrorStatus =
    "HTTP status server error ({} {}) for url ({})";
inline constexpr std::string_view kUnknownStatusCode = "<unknown status code>";

// The client's thread
inline constexpr std::string_view kClientStartFailed = "Could not start the HTTP client.";
inline constexpr std::string_view kNoTransferSet = "libcurl could not create a transfer set";
inline constexpr std::string_view kClientShutDown = "the HTTP client was shut down";
inline constexpr std::string_view kClientStopped = "the HTTP client stopped: {}";
inline constexpr std::string_view kClientEnded = "client ended";

}  // namespace zelku
