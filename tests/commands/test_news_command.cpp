// get_news against the HTTPS test server: the URL checks before any request, the request it sends,
// the status and size limits (declared and undeclared lengths), and the body's UTF-8 check.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/news_command.hpp"
#include "core/launcher_config.hpp"
#include "support/command_harness.hpp"
#include "support/https_server.hpp"
#include "util/json_writer.hpp"
#include "util/url.hpp"

namespace zelku {
namespace {

using test::rejected;
using test::resolved;

// Uses the same JSON writer as the command, so the expected reply is the feed text escaped as a
// JSON string.
std::string as_json_string(std::string_view text) {
  json::Writer writer;
  writer.string(text);
  return std::move(writer).text();
}

test::Reply ok_reply(std::string body) { return test::Reply::status_only(200, std::move(body)); }

// A chunked reply declares no length, so any limit has to be enforced while reading.
test::Reply chunked_reply(std::string body) {
  test::Reply reply = ok_reply(std::move(body));
  reply.chunked = true;
  return reply;
}

class NewsCommand : public ::testing::Test {
 protected:
  // Runs get_news for `feed_url` in a fresh harness.
  test::Answer news(std::optional<std::string> feed_url) {
    // A fresh harness for each call; ca_file makes the test server's certificate trusted, and a
    // null feed_url means no feed is configured.
    test::CommandHarness harness;
    harness.ca_file = server.ca_file().string();
    harness.registry.manage(std::make_shared<NewsConfig>(NewsConfig{std::move(feed_url)}));
    return harness.call("get_news");
  }

  std::string feed_url() const { return server.base_url() + "news.json"; }

  // `feed_url()` with a query that makes the whole text `bytes` long, of `fill` repeated (one
  // UTF-8 character).
  std::string url_of_length(std::size_t bytes, std::string_view fill = "a") const {
    std::string url = feed_url() + "?q=";
    while (url.size() + fill.size() <= bytes) url += fill;
    while (url.size() < bytes) url += "a";
    return url;
  }

  test::HttpsServer server;
};

TEST_F(NewsCommand, NoFeedConfiguredRepliesNullWithoutRequesting) {
  // A null feed gives a null reply, and the server sees no request.
  EXPECT_EQ(news(std::nullopt), resolved("null"));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NewsCommand, FetchesTheFeedAsJsonWithoutUserAgentAndHandsTheRawText) {
  const std::string feed = "{\"schema\":1,\"articles\":[{\"title\":\"Patch \\u00e9\"}]}\n";
  server.always("/news.json", ok_reply(feed));
  // The body is replied as raw text inside a JSON string, not parsed.
  EXPECT_EQ(news(feed_url()), resolved(as_json_string(feed)));
  const auto requests = server.requests_for("/news.json");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[0].header("user-agent"), std::nullopt);

  // Not JSON, or empty: handed over unchanged; the page judges it.
  server.always("/news.json", ok_reply("<html>"));
  EXPECT_EQ(news(feed_url()), resolved("\"<html>\""));
  server.always("/news.json", ok_reply(""));
  EXPECT_EQ(news(feed_url()), resolved("\"\""));
}

TEST_F(NewsCommand, UrlIsCheckedBeforeAnyRequest) {
  server.always("/news.json", ok_reply("{}"));
  const std::string invalid = "Invalid news URL.";
  const std::string https_only = "News requires HTTPS without credentials.";
  const std::string authority = server.base_url().substr(std::string("https://").size());
  struct Case {
    std::string url;
    std::optional<std::string> refusal;  // none: requested
  };
  // Lengths are counted in bytes: 2,048 passes and 2,049 is refused whatever the characters; any
  // added character at either end is invalid; the scheme is matched without case; anything but
  // plain https without user info gets the HTTPS refusal.
  const std::vector<Case> cases = {
      {url_of_length(2048), std::nullopt},
      {url_of_length(2048, "\xC3\xA9"), std::nullopt},
      {url_of_length(2049), invalid},
      {url_of_length(2049, "\xE6\x96\xB0"), invalid},  // about 700 characters, 2,049 bytes
      {feed_url() + " ", invalid},
      {feed_url() + "\t", invalid},
      {"\x0b" + feed_url(), invalid},
      {feed_url() + "\xC2\xA0", invalid},
      {feed_url() + "\xE3\x80\x80", invalid},
      {feed_url() + "\xC2\x9F", invalid},
      {"HTTPS://" + authority + "news.json", std::nullopt},
      {"http://" + authority + "news.json", https_only},
      {"https://reader@" + authority + "news.json", https_only},
      {"https://reader:secret@" + authority + "news.json", https_only},
      {"data:application/json,{}", https_only},
  };
  // A refused URL must leave the server log empty; an accepted one makes exactly one request.
  for (const Case& c : cases) {
    server.clear_log();
    test::Answer answer = news(c.url);
    if (c.refusal) {
      EXPECT_EQ(answer, rejected(*c.refusal)) << c.url;
      EXPECT_TRUE(server.requests().empty()) << c.url;
    } else {
      EXPECT_EQ(answer, resolved("\"{}\"")) << c.url;
      EXPECT_EQ(server.count("/news.json"), 1u) << c.url;
    }
  }
  // A multi-byte URL of 2,000 characters is more than 2,048 bytes.
  std::string long_text = feed_url() + "?q=";
  // The counter starts at the ASCII prefix's length and each pass adds one two-byte character, so
  // the text ends at 2,000 characters.
  for (std::size_t characters = long_text.size(); characters < 2000; ++characters)
    long_text += "\xC3\xA9";
  EXPECT_EQ(news(long_text), rejected(invalid));
}

TEST_F(NewsCommand, UnparsableUrlRepliesTheParserMessage) {
  const std::string text = "https://[::1/news.json";
  Result<Url> parsed = Url::parse(text);
  ASSERT_FALSE(parsed.ok());
  // The refusal is the URL parser's own sentence for this text.
  EXPECT_EQ(news(text), rejected(parsed.error().sentence()));
}

TEST_F(NewsCommand, StatusOutsideSuccessIsUnavailableAndRedirectsAreNotFollowed) {
  for (int status : {301, 302, 304, 404, 500, 503}) {
    server.clear_log();
    // Every status here, including redirects and 304, gives the same refusal, and the redirect
    // target is never requested.
    server.always("/news.json", test::Reply::redirect(status, server.base_url() + "elsewhere"));
    EXPECT_EQ(news(feed_url()), rejected("News feed is unavailable.")) << status;
    EXPECT_EQ(server.count("/elsewhere"), 0u);
  }
}

TEST_F(NewsCommand, SizeLimitHoldsForDeclaredAndUndeclaredLengths) {
  // Exactly MAX_NEWS_BYTES passes; one byte more is refused.
  const std::string at_limit(MAX_NEWS_BYTES, 'n');
  const std::string over_limit(MAX_NEWS_BYTES + 1, 'n');

  server.always("/news.json", ok_reply(at_limit));
  EXPECT_EQ(news(feed_url()), resolved(as_json_string(at_limit)));

  // Refused on the declared length alone: the body never comes.
  test::Reply declared_over = ok_reply(over_limit);
  // stall_after = 0 holds back the whole body, so the refusal can only come from the declared
  // length.
  declared_over.stall_after = 0;
  server.always("/news.json", declared_over);
  EXPECT_EQ(news(feed_url()), rejected("News feed is too large."));

  server.always("/news.json", chunked_reply(at_limit));
  EXPECT_EQ(news(feed_url()), resolved(as_json_string(at_limit)));
  // Without a declared length, reading stops once the limit is passed, even for three times the
  // limit.
  server.always("/news.json", chunked_reply(over_limit));
  EXPECT_EQ(news(feed_url()), rejected("News feed is too large."));
  server.always("/news.json", chunked_reply(std::string(3 * MAX_NEWS_BYTES, 'n')));
  EXPECT_EQ(news(feed_url()), rejected("News feed is too large."));
}

TEST_F(NewsCommand, BodyMustBeUtf8) {
  server.always("/news.json", ok_reply("{\"t\":\"ab\xff\"}"));
  // In {"t":"ab\xff"} the bad byte is at offset 8, counting from 0 at the opening brace.
  EXPECT_EQ(news(feed_url()), rejected("invalid UTF-8 sequence at byte 8"));
  server.always("/news.json", ok_reply("\xEF\xBB\xBF{}"));  // a byte-order mark stays
  EXPECT_EQ(news(feed_url()), resolved("\"\xEF\xBB\xBF{}\""));
}

TEST_F(NewsCommand, TransportFailureRepliesOnlyTheClientsOwnMessage) {
  // Nothing listens on unused_port(), so the request fails in the transport and only the client's
  // message is replied.
  const std::string url =
      "https://127.0.0.1:" + std::to_string(test::HttpsServer::unused_port()) + "/news.json";
  EXPECT_EQ(news(url), rejected("error sending request for url (" + url + ")"));
}

}  // namespace
}  // namespace zelku
