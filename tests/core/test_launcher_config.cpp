/*
 * Tests the readers that take release settings, game links and the news feed address from one
 * launcher configuration JSON document. The embedded shipped document must satisfy all three
 * readers. Hand-written documents show that records may be objects or arrays, unknown members are
 * skipped, and optional members may be absent or null. They also show that faults name the problem
 * and its line. read_release_config refuses a repeated field but lets a repeated key inside a map
 * keep its later value, and read_game_links accepts only the names shop, website and discord.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/launcher_config.hpp"

using zelku::GameLink;

namespace {

// Renders the error chain to text so the tests can search it for a fault phrase.
std::string fault_of(const zelku::LauncherError& error) { return error.render(); }

}  // namespace

// Only the lengths of the two keys are checked, 64 and 152 characters. Four platforms are listed,
// and linux-x86_64 launches its executable without arguments.
TEST(ReleaseConfigReading, ShippedDocumentReads) {
  auto config = zelku::read_release_config(zelku::embedded_launcher_config());
  ASSERT_TRUE(config) << config.error().render();
  EXPECT_EQ(config->id, "myrrowzelku");
  EXPECT_EQ(config->channel, "stable");
  ASSERT_TRUE(config->releaseBaseUrl);
  ASSERT_TRUE(config->publicKey);
  EXPECT_EQ(config->publicKey->size(), 64u);
  ASSERT_TRUE(config->launcherUpdate);
  EXPECT_EQ(config->launcherUpdate->publicKey.size(), 152u);
  ASSERT_TRUE(config->platforms.contains("linux-x86_64"));
  EXPECT_EQ(config->platforms.at("linux-x86_64"),
            (zelku::Launch{.executable = "Myrrow Zelku.x86_64", .args = {}}));
  EXPECT_EQ(config->platforms.size(), 4u);

  auto links = zelku::read_game_links(zelku::embedded_launcher_config());
  ASSERT_TRUE(links);
  EXPECT_EQ(links->url(GameLink::discord), "https://discord.gg/myrrowzelku");
  auto news = zelku::read_news_config(zelku::embedded_launcher_config());
  ASSERT_TRUE(news);
  EXPECT_EQ(news->feedUrl, "https://releases.myrrowzelku.games/news/feed.json");
}

// Launch is read as [executable, args] and LauncherUpdate as [endpoint, publicKey]. releaseBaseUrl
// set to null and publicKey left out both read as absent, and the unknown "extra" member is
// skipped.
TEST(ReleaseConfigReading, RecordsInArrayFormAndOptionalMembers) {
  auto config = zelku::read_release_config(R"({
    "id": "g", "channel": "beta", "releaseBaseUrl": null, "extra": [1, {"x": 2}],
    "platforms": {"linux-x86_64": ["run.sh", ["--fast"]], "linux-x86_64": ["later", []]},
    "launcherUpdate": ["https://u/feed.json", "KEY"]})");
  ASSERT_TRUE(config) << config.error().render();
  EXPECT_FALSE(config->releaseBaseUrl);
  EXPECT_FALSE(config->publicKey);
  // A key repeated inside a map keeps the later value.
  EXPECT_EQ(config->platforms.at("linux-x86_64").executable, "later");
  ASSERT_TRUE(config->launcherUpdate);
  EXPECT_EQ(config->launcherUpdate->endpoint, "https://u/feed.json");

  // A launcherUpdate of null reads as absent rather than as a fault.
  auto without_update = zelku::read_release_config(
      R"({"id":"g","channel":"c","platforms":{},"launcherUpdate":null})");
  ASSERT_TRUE(without_update);
  EXPECT_FALSE(without_update->launcherUpdate);
}

// Each fault text carries its position. The last case shows that an array record must have exactly
// as many elements as the struct has fields, here two.
TEST(ReleaseConfigReading, ReaderFaultsNameTheProblemAndItsPosition) {
  struct Case {
    const char* document;
    const char* fault;
  } cases[] = {
      {R"({"id":"g","id":"h","channel":"c","platforms":{}})", "duplicate field `id` at line 1"},
      {R"({"id":"g","platforms":{}})", "missing field `channel` at line 1"},
      {R"({"id":"g","channel":"c","platforms":{"k":{"args":[]}}})",
       "missing field `executable` at line 1"},
      {R"({"id":7,"channel":"c","platforms":{}})", "invalid type: integer `7`, expected a string"},
      {R"({"id":"g","channel":"c","platforms":{}} x)", "trailing characters at line 1"},
      {R"({"id":"g","channel":"c","platforms":{},"launcherUpdate":["only"]})",
       "invalid length 1, expected struct LauncherUpdate with 2 elements"},
  };
  for (const Case& c : cases) {
    auto config = zelku::read_release_config(c.document);
    ASSERT_FALSE(config) << c.document;
    EXPECT_NE(fault_of(config.error()).find(c.fault), std::string::npos)
        << fault_of(config.error());
  }
}

// When links is missing or null, every url() call gives nothing. In a partial map, a null link
// gives nothing, an empty string comes back as empty text, and an unlisted name gives nothing.
TEST(GameLinksReading, LinksMayBeMissingNullOrPartial) {
  for (const char* document : {R"({"id":"g"})", R"({"links":null})"}) {
    auto links = zelku::read_game_links(document);
    ASSERT_TRUE(links) << document;
    EXPECT_FALSE(links->links);
    EXPECT_FALSE(links->url(GameLink::shop));
  }
  auto partial = zelku::read_game_links(R"({"links":{"shop":null,"website":""}})");
  ASSERT_TRUE(partial);
  EXPECT_FALSE(partial->url(GameLink::shop));
  EXPECT_EQ(partial->url(GameLink::website), "");
  EXPECT_FALSE(partial->url(GameLink::discord));
}

// Links must be a map whose keys are known names and whose values are strings, and "links" may
// appear once.
TEST(GameLinksReading, RefusesUnknownNamesNonTextsAndRepeatedLinks) {
  struct Case {
    const char* document;
    const char* fault;
  } cases[] = {
      {R"({"links":{"forum":"https://x"}})",
       "unknown variant `forum`, expected one of `shop`, `website`, `discord`"},
      {R"({"links":{"shop":5}})", "invalid type: integer `5`, expected a string"},
      {R"({"links":{},"links":{}})", "duplicate field `links`"},
      {R"({"links":[]})", "expected a map"},
  };
  for (const Case& c : cases) {
    auto links = zelku::read_game_links(c.document);
    ASSERT_FALSE(links) << c.document;
    EXPECT_NE(fault_of(links.error()).find(c.fault), std::string::npos) << fault_of(links.error());
  }
}

// news may be missing, null, an object with or without feedUrl, or a one-element array. Other
// members of the object, such as items, are skipped.
TEST(NewsConfigReading, FeedUrlIsOptionalAndUniqueAndMayBeAnArray) {
  struct Case {
    const char* document;
    std::optional<std::string> feed;
  } readable[] = {
      {R"({"id":"g"})", std::nullopt},
      {R"({"news":null})", std::nullopt},
      {R"({"news":{"items":[]}})", std::nullopt},
      {R"({"news":{"feedUrl":"https://f","items":[1]}})", "https://f"},
      {R"({"news":["https://a"]})", "https://a"},
  };
  for (const Case& c : readable) {
    auto news = zelku::read_news_config(c.document);
    ASSERT_TRUE(news) << c.document;
    EXPECT_EQ(news->feedUrl, c.feed) << c.document;
  }
  // A repeated feedUrl, a repeated news member, or a number in place of news makes reading fail.
  for (const char* broken :
       {R"({"news":{"feedUrl":"a","feedUrl":"b"}})", R"({"news":1,"news":2})", R"({"news":5})"}) {
    EXPECT_FALSE(zelku::read_news_config(broken)) << broken;
  }
}
