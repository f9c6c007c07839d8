/*
 * Runs the launcher's self-updater end to end against a local HTTPS server. The fixture copies a
 * real program into a temporary app folder to act as the running executable, signs a random
 * package with a test key bound to a version and platform, and publishes a feed and the package.
 * Each test builds an updater, then calls check() for an offer, download() for the verified bytes
 * with progress callbacks, and install() to replace the executable. Refusals are checked by their
 * exact error text, and every failure before install must leave the executable and its folder as
 * they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/launcher_updater.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/temp_dir.hpp"
#include "support/update_signer.hpp"
#include "util/base64.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using test::FeedPackage;
using test::Reply;

const std::string PLATFORM = "linux-x86_64";
const std::string FEED_PATH = "/launcher/latest.json";
const std::string PACKAGE_PATH = "/launcher/zelku-0.2.0";

// The signed comment is tab-separated fields; the refusal cases show that its version and platform
// fields must match the offer, e.g. signing with version 0.1.5 while the feed offers 0.2.0 is
// refused.
std::string binding(std::string_view version, std::string_view platform) {
  return "timestamp:1765000000\tfile:zelku-launcher\tversion:" + std::string(version) +
         "\tplatform:" + std::string(platform);
}

// Names are sorted so the comparison does not depend on directory order, and any leftover file
// beside the executable shows up.
std::vector<std::string> folder_listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// One progress callback: the bytes in this piece and the total the server declared, or nullopt
// when it sent no length.
struct Piece {
  std::size_t length;
  std::optional<std::uint64_t> declared;
};

// A running launcher's executable (a copy of a real program) in its own folder, a feed and a
// package served over HTTPS, and a key pair made by the minisign tool.
class LauncherUpdaterTest : public ::testing::Test {
 protected:
  // The copy must exist before its bytes are read into original_. The package starts with a short
  // shell script followed by 300,000 random bytes, which is large enough to arrive in more than
  // one piece.
  void SetUp() override {
    fs::create_directories(executable().parent_path());
    fs::copy_file("/bin/true", executable());
    fs::permissions(executable(), fs::perms(0755));
    original_ = test::read_file(executable());
    package_ = "#!/bin/sh\necho updated\nexit 0\n" + test::random_bytes(300'000, 11);
    publish("0.2.0", signer_.sign(package_, binding("0.2.0", PLATFORM)));
  }

  fs::path executable() const { return dir_ / "app" / "zelku-launcher"; }
  // The path's leading '/' is dropped before it is joined to the server's base URL, and the
  // offer's URL is expected to equal this exact text.
  std::string package_url() const { return server_.base_url() + PACKAGE_PATH.substr(1); }

  // The announced size defaults to the real package length; passing another value lets a feed
  // announce a wrong size.
  void publish(std::string_view version, std::string signature,
               std::optional<std::uint64_t> size = std::nullopt) {
    // always() sets the reply for a path, and later calls set it again, which is what lets each
    // loop case serve its own reply.
    server_.always(
        FEED_PATH,
        Reply::status_only(
            200, test::update_feed(
                     version, {{PLATFORM, FeedPackage{package_url(), size.value_or(package_.size()),
                                                      std::move(signature)}}})));
    server_.always(PACKAGE_PATH, Reply::status_only(200, package_));
  }

  // The default running version 0.1.9 is below the published 0.2.0, so an offer is expected unless
  // a test changes the feed.
  LauncherUpdater updater(std::string version = "0.1.9") {
    return LauncherUpdater({.executable = executable(),
                            .current_version = std::move(version),
                            .platform = PLATFORM,
                            .client_options = server_.client_options()});
  }

  std::unique_ptr<BuiltUpdater> build(std::string current = "0.1.9") {
    LauncherUpdater self = updater(std::move(current));
    Result<std::unique_ptr<BuiltUpdater>> built =
        self.build({.timeout = std::chrono::seconds(30),
                    .public_key = signer_.public_key(),
                    .endpoints = {Url::parse(server_.base_url() + FEED_PATH.substr(1)).value()}});
    EXPECT_TRUE(built.ok()) << built.error().render();
    return std::move(built).value();
  }

  // Check, then download: the package or the error text.
  std::string check_and_download(std::vector<Piece>* pieces = nullptr) {
    // Each call builds a fresh updater, so no state carries over between the cases of a loop.
    std::unique_ptr<BuiltUpdater> built = build();
    Result<std::optional<LauncherUpdateOffer>> offer = built->check();
    // Every outcome becomes one string (the error text, "no offer" or the package bytes), so a
    // case compares a single value.
    if (!offer) return offer.error().render();
    if (!*offer) return "no offer";
    Result<std::string> package =
        built->download(**offer, [&](std::size_t length, std::optional<std::uint64_t> total) {
          if (pieces) pieces->push_back({length, total});
        });
    return package ? *package : package.error().render();
  }

  // A listing that holds only the executable shows that no partial or temporary file was left
  // beside it.
  void expect_launcher_untouched() {
    EXPECT_EQ(test::read_file(executable()), original_);
    EXPECT_EQ(folder_listing(executable().parent_path()),
              std::vector<std::string>{"zelku-launcher"});
  }

  test::TempDir dir_;
  test::HttpsServer server_;
  test::UpdateSigner signer_{dir_ / "keys"};
  std::string original_;
  std::string package_;
};

TEST_F(LauncherUpdaterTest, OffersDownloadsVerifiesAndReplacesTheExecutable) {
  std::unique_ptr<BuiltUpdater> built = build();
  Result<std::optional<LauncherUpdateOffer>> offer = built->check();
  ASSERT_TRUE(offer.ok()) << offer.error().render();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "0.2.0");
  EXPECT_EQ((*offer)->download_url.href(), package_url());

  std::vector<Piece> pieces;
  std::uint64_t received = 0;
  Result<std::string> package =
      built->download(**offer, [&](std::size_t length, std::optional<std::uint64_t> total) {
        pieces.push_back({length, total});
        received += length;
      });
  ASSERT_TRUE(package.ok()) << package.error().render();
  EXPECT_EQ(*package, package_);
  EXPECT_EQ(received, package_.size());
  // More than one piece shows that progress is reported while the package streams in, not once at
  // the end.
  EXPECT_GT(pieces.size(), 1u);
  // When the server declares a length, every piece reports it as the total.
  for (const Piece& piece : pieces) EXPECT_EQ(piece.declared, package_.size());
  expect_launcher_untouched();  // nothing is written by the download

  ASSERT_TRUE(built->install(*package).ok());
  EXPECT_EQ(test::read_file(executable()), package_);
  // Install keeps mode 0755 and leaves no extra file in the folder.
  EXPECT_EQ(fs::status(executable()).permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_EQ(folder_listing(executable().parent_path()), std::vector<std::string>{"zelku-launcher"});
}

TEST_F(LauncherUpdaterTest, UndeclaredPackageLengthReportsNoTotal) {
  Reply undeclared = Reply::status_only(200, package_);
  // A chunked reply carries no Content-Length, so each piece reports no total, yet the lengths
  // must still add up to the whole package.
  undeclared.chunked = true;
  server_.always(PACKAGE_PATH, undeclared);
  std::vector<Piece> pieces;
  EXPECT_EQ(check_and_download(&pieces), package_);
  std::uint64_t received = 0;
  for (const Piece& piece : pieces) {
    EXPECT_EQ(piece.declared, std::nullopt);
    received += piece.length;
  }
  EXPECT_EQ(received, package_.size());
}

TEST_F(LauncherUpdaterTest, NoOffer) {
  struct Case {
    const char* name;
    std::string feed_version;
    std::string platform;
  };
  // Only a strictly newer version for this platform gives an offer: build metadata is ignored in
  // the comparison, and 0.1.9-rc.1 ranks below 0.1.9.
  const std::vector<Case> cases = {
      {"same version", "0.1.9", PLATFORM},
      {"same version with build metadata", "0.1.9+build.7", PLATFORM},
      {"older", "0.1.8", PLATFORM},
      {"pre-release of the running version", "0.1.9-rc.1", PLATFORM},
      {"newer, but not for this platform", "0.2.0", "windows-x86_64"},
  };
  for (const Case& c : cases) {
    server_.always(
        FEED_PATH,
        Reply::status_only(200, test::update_feed(c.feed_version, {{c.platform, FeedPackage{}}})));
    Result<std::optional<LauncherUpdateOffer>> offer = build()->check();
    ASSERT_TRUE(offer.ok()) << c.name << ": " << offer.error().render();
    EXPECT_FALSE(offer->has_value()) << c.name;
  }
  // With no offer, the package path must never be requested.
  EXPECT_EQ(server_.count(PACKAGE_PATH), 0u);
}

TEST_F(LauncherUpdaterTest, FeedRefusals) {
  const std::string feed_url = server_.base_url() + FEED_PATH.substr(1);
  const std::string valid = test::update_feed(
      "0.2.0", {{PLATFORM, FeedPackage{package_url(), package_.size(),
                                       signer_.sign(package_, binding("0.2.0", PLATFORM))}}});
  // Trailing spaces keep the feed valid JSON while growing it to an exact byte count.
  auto padded = [](std::string feed, std::size_t size) {
    feed.resize(size, ' ');
    return feed;
  };
  auto undeclared = [](std::string body) {
    Reply reply = Reply::status_only(200, std::move(body));
    reply.chunked = true;
    return reply;
  };
  auto declared = [](std::string body, std::uint64_t length) {
    Reply reply = Reply::status_only(200, std::move(body));
    reply.content_length = length;
    return reply;
  };
  auto feed_with = [&](std::string version, std::uint64_t size, std::string signature) {
    return Reply::status_only(
        200, test::update_feed(version, {{PLATFORM, FeedPackage{package_url(), size, signature}}}));
  };
  struct Case {
    const char* name;
    Reply reply;
    std::string result;
  };
  // The feed limit is 65,536 bytes, which is accepted, while 65,537 is refused both when it is
  // found while reading a chunked body and when it is declared up front. A package announced at
  // 268,435,457 bytes (one more than 256 MiB) is refused before any download.
  const std::vector<Case> cases = {
      {"at the size limit", undeclared(padded(valid, 65'536)), "offer"},
      {"one byte over, undeclared", undeclared(padded(valid, 65'537)),
       "The launcher update feed is too large."},
      {"declared over the limit", declared(padded(valid, 65'537), 65'537),
       "The launcher update feed is too large."},
      {"not found", Reply::status_only(404),
       "HTTP status client error (404 Not Found) for url (" + feed_url + ")"},
      {"redirect", Reply::redirect(301, package_url()),
       "HTTP status redirection not followed (301 Moved Permanently) for url (" + feed_url + ")"},
      {"not JSON", Reply::status_only(200, "<html>"),
       "The launcher update feed is invalid.: expected value at line 1 column 1"},
      {"version not semantic", feed_with("v0.2.0", 10, "x"),
       "The launcher update feed is invalid.: version `v0.2.0` is not a semantic version"},
      {"package too large", feed_with("0.2.0", 268'435'457, "x"),
       "The launcher update package is too large."},
      {"signature not base64", feed_with("0.2.0", 10, "not base64!"),
       "The launcher update signature is malformed."},
      {"signature of the whole package",
       feed_with("0.2.0", package_.size(),
                 signer_.sign(package_, binding("0.2.0", PLATFORM),
                              /*legacy=*/true)),
       "The launcher update signature is malformed."},
  };
  for (const Case& c : cases) {
    server_.always(FEED_PATH, c.reply);
    Result<std::optional<LauncherUpdateOffer>> offer = build()->check();
    const std::string result = offer ? (*offer ? "offer" : "no offer") : offer.error().render();
    EXPECT_EQ(result, c.result) << c.name;
  }
  // The redirect pointed at the package URL, so a zero count shows the redirect was not followed.
  EXPECT_EQ(server_.count(PACKAGE_PATH), 0u) << "a redirect is never followed";
}

// Each invalid setting is refused by build() itself, and no request reaches the server.
TEST_F(LauncherUpdaterTest, BuildRefusals) {
  LauncherUpdater self = updater();
  const Url https_feed = Url::parse(server_.base_url() + FEED_PATH.substr(1)).value();
  struct Case {
    const char* name;
    UpdaterSettings settings;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"plain http feed",
       {.timeout = std::chrono::seconds(30),
        .public_key = signer_.public_key(),
        .endpoints = {Url::parse("http://127.0.0.1/launcher.json").value()}},
       "The launcher update feed must use HTTPS."},
      {"no feed",
       {.timeout = std::chrono::seconds(30), .public_key = signer_.public_key(), .endpoints = {}},
       "No launcher update feed is configured."},
      {"key not base64",
       {.timeout = std::chrono::seconds(30), .public_key = "RWT4", .endpoints = {https_feed}},
       "Invalid launcher update public key."},
      {"key without its comment line",
       {.timeout = std::chrono::seconds(30),
        .public_key =
            encode_base64(test::read_file(dir_ / "keys" / "key.pub")
                              .substr(test::read_file(dir_ / "keys" / "key.pub").find('\n') + 1)),
        .endpoints = {https_feed}},
       "Invalid launcher update public key."},
  };
  for (const Case& c : cases) {
    Result<std::unique_ptr<BuiltUpdater>> built = self.build(c.settings);
    ASSERT_FALSE(built.ok()) << c.name;
    EXPECT_EQ(built.error().render(), c.error) << c.name;
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(LauncherUpdaterTest, PackageRefusalsWriteNothing) {
  // A second key pair in its own folder, used to sign with a key the updater does not trust.
  test::UpdateSigner stranger(dir_ / "other keys");
  std::string tampered = package_;
  // Flipping one bit at byte 100 keeps the length right, so only the signature check can catch the
  // change.
  tampered[100] ^= 1;
  auto declared = [&](std::string body, std::uint64_t length) {
    Reply reply = Reply::status_only(200, std::move(body));
    reply.content_length = length;
    return reply;
  };
  Reply longer_undeclared = Reply::status_only(200, package_ + "x");
  longer_undeclared.chunked = true;
  struct Case {
    const char* name;
    std::string signature;
    Reply package;
    std::string error;
  };
  const std::string good = signer_.sign(package_, binding("0.2.0", PLATFORM));
  // A wrong version and a wrong platform give the same text. Too many bytes are caught whether the
  // length is declared or found while reading a chunked body, and too few bytes give "incomplete".
  const std::vector<Case> cases = {
      {"changed in transit", good, Reply::status_only(200, tampered),
       "The launcher update signature is invalid."},
      {"signed by another key", stranger.sign(package_, binding("0.2.0", PLATFORM)),
       Reply::status_only(200, package_), "The launcher update was signed with another key."},
      {"signed for an older version", signer_.sign(package_, binding("0.1.5", PLATFORM)),
       Reply::status_only(200, package_),
       "The launcher update signature was made for another version or platform."},
      {"signed for another platform", signer_.sign(package_, binding("0.2.0", "macos-x86_64")),
       Reply::status_only(200, package_),
       "The launcher update signature was made for another version or platform."},
      {"two versions in the comment",
       signer_.sign(package_, binding("0.2.0", PLATFORM) + " version:0.1.5"),
       Reply::status_only(200, package_),
       "The launcher update signature was made for another version or platform."},
      {"declared longer than announced", good, declared(package_ + "x", package_.size() + 1),
       "The launcher update package is larger than announced."},
      {"longer than announced, undeclared", good, longer_undeclared,
       "The launcher update package is larger than announced."},
      {"shorter than announced", good, Reply::status_only(200, package_.substr(1)),
       "The launcher update package is incomplete."},
      {"not found", good, Reply::status_only(404),
       "HTTP status client error (404 Not Found) for url (" + package_url() + ")"},
  };
  for (const Case& c : cases) {
    // publish() resets both the feed and the package, so the package reply for this case has to be
    // set after it.
    publish("0.2.0", c.signature);
    server_.always(PACKAGE_PATH, c.package);
    EXPECT_EQ(check_and_download(), c.error) << c.name;
    expect_launcher_untouched();
  }
}

TEST_F(LauncherUpdaterTest, DownloadNeedsTheCheckedHttpsOffer) {
  std::unique_ptr<BuiltUpdater> built = build();
  // Built by hand with the version and URL a real offer would carry; download() still refuses it
  // because check() never offered it.
  const LauncherUpdateOffer offer{"0.2.0", Url::parse(package_url()).value()};
  EXPECT_EQ(built->download(offer, {}).error().render(), "No launcher update was offered.");

  server_.always(
      FEED_PATH,
      Reply::status_only(
          200, test::update_feed("0.2.0", {{PLATFORM, FeedPackage{"http://127.0.0.1:9/pkg", 10,
                                                                  signer_.sign("x", "c")}}})));
  // check() accepts a feed whose package URL is plain HTTP; that URL is only refused at download,
  // before any request is made.
  Result<std::optional<LauncherUpdateOffer>> plain = built->check();
  ASSERT_TRUE(plain.ok() && plain->has_value());
  EXPECT_EQ(built->download(**plain, {}).error().render(),
            "Launcher update packages must be downloaded over HTTPS.");
  EXPECT_EQ(server_.count(PACKAGE_PATH), 0u);
}

}  // namespace
}  // namespace zelku
