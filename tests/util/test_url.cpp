#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "util/url.hpp"

namespace zelku {
namespace {

struct Normalised {
  const char* input;
  const char* href;
};

void PrintTo(const Normalised& c, std::ostream* out) { *out << c.input; }

class UrlSerialisation : public ::testing::TestWithParam<Normalised> {};

TEST_P(UrlSerialisation, ParsesToTheStandardForm) {
  Result<Url> url = Url::parse(GetParam().input);
  ASSERT_TRUE(url.ok()) << GetParam().input << ": " << url.error().render();
  EXPECT_EQ(url->href(), GetParam().href);
  // The standard form is stable.
  Result<Url> again = Url::parse(url->href());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->href(), url->href());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlSerialisation,
    ::testing::Values(
        Normalised{"https://example.com", "https://example.com/"},
        Normalised{"HTTPS://EXAMPLE.com/Path", "https://example.com/Path"},
        Normalised{"  https://example.com/a\t/b\n ", "https://example.com/a/b"},
        Normalised{"https://example.com:443/", "https://example.com/"},
        Normalised{"https://example.com:0080/", "https://example.com:80/"},
        Normalised{"https://example.com/a/./b/../c", "https://example.com/a/c"},
        Normalised{"https://example.com/a/%2e%2E/b/%2e", "https://example.com/b/"},
        Normalised{"https://example.com/../../x", "https://example.com/x"},
        Normalised{"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
        Normalised{"https:example.com/dl", "https://example.com/dl"},
        Normalised{"https:///dl/", "https://dl/"},
        Normalised{"https://example.com/a b<c>\"{}`",
                   "https://example.com/a%20b%3Cc%3E%22%7B%7D%60"},
        Normalised{"https://example.com/caf\xC3\xA9", "https://example.com/caf%C3%A9"},
        Normalised{"https://example.com/?q=a b'c", "https://example.com/?q=a%20b%27c"},
        Normalised{"https://example.com/#a b`", "https://example.com/#a%20b%60"},
        Normalised{"https://example.com/?", "https://example.com/?"},
        Normalised{"https://example.com/#", "https://example.com/#"},
        Normalised{"https://us%3Aer:p@ss@example.com/", "https://us%3Aer:p%40ss@example.com/"},
        Normalised{"https://EX%41MPLE.com/", "https://example.com/"},
        Normalised{"https://0x7f.1/", "https://127.0.0.1/"},
        Normalised{"https://2130706433/", "https://127.0.0.1/"},
        Normalised{"https://0177.0.0.01/", "https://127.0.0.1/"},
        Normalised{"https://[0:0:0:0:0:0:0:1]:8443/", "https://[::1]:8443/"},
        Normalised{"https://[2001:DB8:0:0:1:0:0:1]/", "https://[2001:db8::1:0:0:1]/"},
        Normalised{"https://[::ffff:192.168.0.1]/", "https://[::ffff:c0a8:1]/"},
        Normalised{"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
        Normalised{"foo://Host/a/../b", "foo://Host/b"}));

struct Refused {
  const char* input;
  const char* error;
};

void PrintTo(const Refused& c, std::ostream* out) { *out << c.input; }

class UrlRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(UrlRefusal, GivesTheParsersText) {
  Result<Url> url = Url::parse(GetParam().input);
  ASSERT_FALSE(url.ok()) << GetParam().input << " parsed as " << url->href();
  EXPECT_EQ(url.error().render(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlRefusal,
    ::testing::Values(Refused{"", "relative URL without a base"},
                      Refused{"example.com/dl/", "relative URL without a base"},
                      Refused{"https://", "empty host"}, Refused{"https://:443/", "empty host"},
                      Refused{"https://user@/", "empty host"},
                      Refused{"https://example.com:65536/", "invalid port number"},
                      Refused{"https://example.com:12a/", "invalid port number"},
                      Refused{"https://exa mple.com/", "invalid domain character"},
                      Refused{"https://exa%25mple.com/", "invalid domain character"},
                      Refused{"https://b\xC3\xBC"
                              "cher.example/",
                              "invalid international domain name"},
                      Refused{"https://1.2.3.256/", "invalid IPv4 address"},
                      Refused{"https://1.2.3.4.5/", "invalid IPv4 address"},
                      Refused{"https://09.1/", "invalid IPv4 address"},
                      Refused{"https://[::1/", "invalid IPv6 address"},
                      Refused{"https://[1::2::3]/", "invalid IPv6 address"},
                      Refused{"https://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"}));

TEST(Url, ExposesItsParts) {
  Result<Url> url = Url::parse("HTTPS://user:secret@Releases.Example.com:8443/dl/?a=1#top");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "user");
  EXPECT_EQ(url->password(), "secret");
  EXPECT_EQ(url->host(), "releases.example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/dl/");
  EXPECT_EQ(url->query(), "a=1");
  EXPECT_EQ(url->fragment(), "top");
  EXPECT_EQ(url->origin(), "https://releases.example.com:8443");

  Result<Url> plain = Url::parse("https://example.com/dl");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->username(), "");
  EXPECT_FALSE(plain->port().has_value());
  EXPECT_EQ(plain->port_or_default(), 443);
  EXPECT_FALSE(plain->query().has_value());
  EXPECT_FALSE(plain->fragment().has_value());
}

TEST(Url, EmptyQueryAndFragmentStillCountAsPresent) {
  Result<Url> url = Url::parse("https://example.com/dl/?#");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->query(), "");
  EXPECT_EQ(url->fragment(), "");
}

struct Joined {
  const char* base;
  const char* reference;
  const char* href;
};

void PrintTo(const Joined& c, std::ostream* out) { *out << c.base << " + " << c.reference; }

class UrlJoin : public ::testing::TestWithParam<Joined> {};

TEST_P(UrlJoin, ResolvesAgainstTheBase) {
  Result<Url> base = Url::parse(GetParam().base);
  ASSERT_TRUE(base.ok());
  Result<Url> joined = base->join(GetParam().reference);
  ASSERT_TRUE(joined.ok()) << joined.error().render();
  EXPECT_EQ(joined->href(), GetParam().href);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlJoin,
    ::testing::Values(
        Joined{"https://h.example/dl/", "releases/stable/linux-x86_64/latest.json",
               "https://h.example/dl/releases/stable/linux-x86_64/latest.json"},
        Joined{"https://h.example:8443/dl/", "chunks/ab", "https://h.example:8443/dl/chunks/ab"},
        Joined{"https://h.example/dl", "chunks/ab", "https://h.example/chunks/ab"},
        Joined{"https://h.example/a/b?q#f", "?x", "https://h.example/a/b?x"},
        Joined{"https://h.example/a/b?q#f", "#g", "https://h.example/a/b?q#g"},
        Joined{"https://h.example/a/b", "", "https://h.example/a/b"},
        Joined{"https://h.example/a/b/c", "../d", "https://h.example/a/d"},
        Joined{"https://h.example/a/b/c", "/root", "https://h.example/root"},
        Joined{"https://h.example/a/", "//other.example/x", "https://other.example/x"},
        Joined{"https://h.example/a/", "https://third.example/", "https://third.example/"},
        Joined{"https://h.example/news/feed.json", "img/a.png",
               "https://h.example/news/img/a.png"}));

}  // namespace
}  // namespace zelku
