/*
 * Validates the configured news URL, fetches it once with a fresh HTTP client, and returns the
 * body as text, which the task wraps in one JSON string for the page. checked_feed_url must pass
 * before fetch_feed is reached. Any failure reaches the page as its own sentence only, without
 * causes. With no feed URL configured, the answer is null rather than an error.
 */
#include "commands/news_command.hpp"

#include <utility>

#include "commands/command_args.hpp"
#include "commands/command_job.hpp"
#include "commands/messages.hpp"
#include "core/launcher_config.hpp"
#include "net/http_client.hpp"
#include "util/json_writer.hpp"
#include "util/sentence.hpp"
#include "util/unicode.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"

namespace zelku {
namespace {

LauncherError fail(std::string_view sentence) { return LauncherError(std::string(sentence)); }

// Length and white space are tested before parsing, so a 3,000-character URL fails as
// kInvalidNewsUrl without reaching Url::parse.
Result<Url> checked_feed_url(const std::string& text) {
  if (text.size() > MAX_NEWS_URL_LENGTH || has_white_space_or_control(text))
    return fail(kInvalidNewsUrl);
  Result<Url> url = Url::parse(text);
  if (!url) return url.error();
  if (url->scheme() != "https" || !url->has_host() || !url->username().empty() ||
      !url->password().empty()) {
    return fail(kNewsNotHttps);
  }
  return url;
}

// Walks the bytes one sequence at a time; a length of 0 stops the walk, and that offset becomes
// the value filled into kNewsNotUtf8.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes, at);
    if (length == 0) return at;
    at += length;
  }
  return std::nullopt;
}

Result<std::string> fetch_feed(const Url& url, const std::optional<std::string>& ca_file) {
  HttpClientOptions options;
  options.user_agent = std::nullopt;
  options.connect_timeout = NEWS_CONNECT_TIMEOUT;
  options.request_timeout = std::nullopt;
  options.read_timeout = NEWS_TIMEOUT;
  options.max_idle_connections = 8;
  options.ca_file = ca_file;
  Result<std::shared_ptr<HttpClient>> client = HttpClient::create(std::move(options));
  if (!client) return client.error();
  Result<HttpResponse> reply =
      (*client)->send({.url = url.serialize(), .headers = {{"Accept", "application/json"}}});
  if (!reply) return reply.error();
  if (reply->status() < 200 || reply->status() > 299) return fail(kNewsUnavailable);
  std::optional<std::uint64_t> declared = reply->content_length();
  if (declared && *declared > MAX_NEWS_BYTES) return fail(kNewsTooLarge);
  // The declared length only rejects early. Reading at most one byte past the limit catches a body
  // whose length was not declared or was declared falsely: 262,145 bytes read means too large,
  // while 262,144 is accepted.
  Result<std::string> body = reply->read_to_end(MAX_NEWS_BYTES + 1);
  if (!body) return body.error();
  if (body->size() > MAX_NEWS_BYTES) return fail(kNewsTooLarge);
  if (std::optional<std::size_t> bad = first_invalid_utf8(*body))
    return LauncherError(fill_in(kNewsNotUtf8, {std::to_string(*bad)}));
  return body;
}

}  // namespace

Result<std::optional<std::string>> get_news(const std::optional<std::string>& feed_url,
                                            const std::optional<std::string>& ca_file) {
  if (!feed_url) return std::optional<std::string>();
  Result<std::string> feed = [&]() -> Result<std::string> {
    Result<Url> url = checked_feed_url(*feed_url);
    if (!url) return url.error();
    return fetch_feed(*url, ca_file);
  }();
  // The page shows the launcher's own sentence; lower causes are not part of the reply.
  if (!feed) return LauncherError(feed.error().sentence());
  return std::optional<std::string>(std::move(*feed));
}

void get_news_task(const CommandServices& services, CommandCall call) {
  auto source = shared_value<NewsConfig>(services.registry, call.name, "source");
  if (!source) return answer(std::move(call.reply), source.error());
  // The job captures its own copies of the feed URL and ca_file, so it does not read the shared
  // NewsConfig once it runs.
  reply_after_job(services, call.name, std::move(call.reply),
                  [feed_url = (*source)->feedUrl, ca_file = services.ca_file]() -> JobOutcome {
                    Result<std::optional<std::string>> feed = get_news(feed_url, ca_file);
                    if (!feed) return feed.error();
                    if (!*feed) return std::string("null");
                    json::Writer writer;
                    // The feed text is written as one JSON string, so the page receives it escaped
                    // rather than parsed.
                    writer.string(**feed);
                    return std::move(writer).text();
                  });
}

}  // namespace zelku
