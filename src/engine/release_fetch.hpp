// The release server's release document: the URL of any path below the configured base, the
// bounded retrying GET of the document, and fetch_release, which yields a verified, validated
// release no older than the highest ever installed.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/launcher_state.hpp"
#include "engine/manifest.hpp"
#include "util/error.hpp"

namespace zelku::engine {

// Largest accepted release document; the body is read up to one byte more to detect a larger one.
inline constexpr std::size_t MAX_RELEASE_RESPONSE = 33'554'432;
inline constexpr int RELEASE_REQUEST_ATTEMPTS = 3;
inline constexpr std::chrono::milliseconds RELEASE_RETRY_STEP{150};

// The wait between attempts; tests pass one that records instead of sleeping.
using RetrySleep = std::function<void(std::chrono::milliseconds)>;
// A plain sleep that resumes after a signal for the time that remains.
void sleep_uninterrupted(std::chrono::milliseconds duration);

struct VerifiedRelease {
  Envelope envelope;  // exactly as received; stored unchanged as the version's manifest.json
  Manifest manifest;  // signature verified and validated
};

// The configured releaseBaseUrl joined with `relative_path` ("releases/...", "chunks/<sha>").
Result<std::string> release_url(const LauncherContext& context, std::string_view relative_path);

// GET of `url` with "Cache-Control: no-cache", up to three attempts; the body (at most
// MAX_RELEASE_RESPONSE + 1 bytes) of the first reply below 400.
Result<std::string> send_release_request(const LauncherContext& context, const std::string& url,
                                         const RetrySleep& sleep = sleep_uninterrupted);

// The release document of the context's channel and platform, verified and validated, refused when
// older than the highest sequence recorded in the library's state.json.
Result<VerifiedRelease> fetch_release(const LauncherContext& context,
                                      const RetrySleep& sleep = sleep_uninterrupted);

}  // namespace zelku::engine
