/*
 * Builds the release server URL from the configured base and fetches the signed release document
 * with a few spaced retries. That document goes through verify_signed_release, and the result is
 * refused when its sequence is lower than the highest one in the library's install state. Request
 * and body-read failures may be retried. A client-error status other than timeout or rate limiting
 * ends the retries at once. The retry wait is a parameter, so the attempt loop can run without
 * real sleeping.
 */
#include "engine/release_fetch.hpp"

#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "core/install_state.hpp"
#include "engine/messages.hpp"
#include "engine/release_signature.hpp"
#include "net/http_client.hpp"
#include "util/url.hpp"

namespace zelku::engine {
namespace {

struct AttemptFailure {
  LauncherError error;
  bool final;  // a refusal that another attempt would not change
};

// Any 4xx status except 408 and 429 is final. For example, 404 stops the loop, while 429, 503 or a
// connection error leads to another attempt.
bool status_is_final(int status) {
  return status >= 400 && status <= 499 && status != 408 && status != 429;
}

// One GET of the release document; the body, or why the attempt failed.
std::variant<std::string, AttemptFailure> attempt_release_request(HttpClient& client,
                                                                  const std::string& url) {
  Result<HttpResponse> reply =
      client.send({.url = url, .headers = {{"Cache-Control", "no-cache"}}});
  // A transport failure is never final: the server may answer the next time.
  if (!reply) return AttemptFailure{reply.error(), false};
  if (Status refused = reply->error_for_status(); !refused) {
    return AttemptFailure{refused.error(), status_is_final(reply->status())};
  }
  // One byte beyond the limit is read, so fetch_release can see that a body of exactly
  // MAX_RELEASE_RESPONSE + 1 bytes is too large instead of silently truncating it.
  Result<std::string> body = reply->read_to_end(MAX_RELEASE_RESPONSE + 1);
  if (!body) return AttemptFailure{body.error(), false};
  return std::move(*body);
}

}  // namespace

void sleep_uninterrupted(std::chrono::milliseconds duration) {
  // libstdc++ resumes nanosleep with the remaining time after a signal.
  std::this_thread::sleep_for(duration);
}

Result<std::string> release_url(const LauncherContext& context, std::string_view relative_path) {
  if (!context.config.releaseBaseUrl) return LauncherError(std::string(kNotConnected));
  Result<Url> base = Url::parse(*context.config.releaseBaseUrl);
  if (!base) return base.error();
  // Only https is accepted, because the document's integrity otherwise rests on the signature
  // alone.
  if (base->scheme() != "https") return LauncherError(std::string(kRequiresHttps));
  std::string path = base->path();
  // The base path must end with "/". Under URL joining, "/game/" with "releases/x" gives
  // "/game/releases/x", while "/game" would replace its last segment and give "/releases/x".
  // Credentials, a query or a fragment would also leak into every joined URL, so they are refused.
  if (!base->username().empty() || !base->password().empty() || base->query().has_value() ||
      base->fragment().has_value() || path.empty() || path.back() != '/') {
    return LauncherError(std::string(kInvalidReleaseUrlConfiguration));
  }
  Result<Url> joined = base->join(relative_path);
  if (!joined) return joined.error();
  return joined->href();
}

Result<std::string> send_release_request(const LauncherContext& context, const std::string& url,
                                         const RetrySleep& sleep) {
  std::optional<LauncherError> last_failure;
  // With three attempts and a 150 ms step, the waits are 150 ms before the second attempt and 300
  // ms before the third. No wait comes before the first.
  for (int attempt = 1; attempt <= RELEASE_REQUEST_ATTEMPTS; ++attempt) {
    if (attempt > 1) sleep(RELEASE_RETRY_STEP * (attempt - 1));
    auto outcome = attempt_release_request(*context.http_client, url);
    if (auto* body = std::get_if<std::string>(&outcome)) return std::move(*body);
    auto& failure = std::get<AttemptFailure>(outcome);
    last_failure = std::move(failure.error);
    if (failure.final) break;
  }
  // At least one attempt always runs, so last_failure is set here. The caller gets the last
  // attempt's error, not the first, as the cause.
  return LauncherError(std::string(kCannotRetrieveRelease), std::move(*last_failure));
}

Result<VerifiedRelease> fetch_release(const LauncherContext& context, const RetrySleep& sleep) {
  std::string relative =
      "releases/" + context.config.channel + "/" + context.platform + "/latest.json";
  Result<std::string> url = release_url(context, relative);
  if (!url) return url.error();
  Result<std::string> body = send_release_request(context, *url, sleep);
  if (!body) return body.error();
  // A body longer than the limit can only come from the extra byte read in
  // attempt_release_request.
  if (body->size() > MAX_RELEASE_RESPONSE) return LauncherError(std::string(kReleaseTooLarge));

  Result<Envelope> envelope = parse_envelope(*body);
  if (!envelope) return LauncherError(std::string(kInvalidReleaseResponse), envelope.error());
  // Signature and validation come before the install state is read, so a state error is reported
  // only for a document that is itself acceptable.
  Result<Manifest> manifest = verify_signed_release(*envelope, context.config, context.platform);
  if (!manifest) return manifest.error();

  Result<InstallState> state = load_install_state(context.root);
  if (!state) return state.error();
  // An equal sequence passes, so the release already installed can be fetched again. Only a
  // strictly lower one is refused as a rollback.
  if (manifest->sequence < state->highestSequence) {
    return LauncherError(std::string(kOlderRelease));
  }
  return VerifiedRelease{std::move(*envelope), std::move(*manifest)};
}

}  // namespace zelku::engine
