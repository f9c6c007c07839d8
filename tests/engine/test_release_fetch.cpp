/*
 * Tests fetching a release over HTTPS and checking its signature. A test builder signs a release
 * and writes it into the folder that a local HTTPS server serves. The fixture builds a launcher
 * context aimed at that server, and fetch_release downloads latest.json through it. Each test
 * scripts the replies for a path, and retries call an injected sleep that only records how long it
 * would have waited. The tests check the URL rules, retry counts and waits, request headers, the
 * response size limit, redirects, the sequence floor, and the order in which signature, install
 * state and manifest checks are applied.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <random>

#include "core/install_state.hpp"
#include "engine/release_fetch.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::HttpsServer;
using test::ReleaseBuilder;
using test::Reply;

// Leading sentence of every transport failure; the tests append ": ", the client's own error text
// and the URL in parentheses.
const std::string kCannotRetrieveRelease =
    "Cannot retrieve the release. Check your connection or try again later. Your installed game "
    "is unchanged.";
// Path of the release document under the base URL for the linux-x86_64 platform that make_context
// passes.
const std::string kReleasePath = "/releases/stable/linux-x86_64/latest.json";

// Turns a success into the word "success", so one EXPECT_EQ can compare either outcome with an
// expected text, and shows the rendered error in failure messages.
template <class T>
std::string error_text(const Result<T>& result) {
  return result ? std::string("success") : result.error().render();
}

// A signed release on a local HTTPS server and a library whose context fetches it.
class ReleaseFetch : public ::testing::Test {
 protected:
  // Adds an executable and a 5000-byte file of one repeated letter. The context is built before
  // anything is published, so building it must not need a release on the server.
  void SetUp() override {
    builder_.add_executable().add_file("data/level1.pak", std::string(5000, 'L'));
    context_ = make_context(server_.base_url());
  }

  // Starts from the builder's config and replaces only the base URL, which may be absent. The
  // context gets the library folder dir_/library and the client options of the test server.
  LauncherContext make_context(std::optional<std::string> base_url) {
    ReleaseConfig config = builder_.release_config("");
    config.releaseBaseUrl = std::move(base_url);
    Result<LauncherContext> context =
        build_launcher_context(dir_ / "library", config, "linux-x86_64", server_.client_options());
    EXPECT_TRUE(context.ok()) << error_text(context);
    return std::move(context).value();
  }

  // Writes a state.json in which only highestSequence is set, so that the next fetch compares the
  // offered release with that floor.
  void record_highest_sequence(std::uint64_t sequence) {
    fs::create_directories(dir_ / "library");
    InstallState state;
    state.highestSequence = sequence;
    std::ofstream(dir_ / "library" / "state.json") << serialize_install_state(state);
  }

  // Passes the recorder, so retries append their waits to sleeps_ and the tests never really
  // sleep.
  Result<VerifiedRelease> fetch() { return fetch_release(context_, recorder()); }

  RetrySleep recorder() {
    return [this](std::chrono::milliseconds wait) { sleeps_.push_back(wait); };
  }

  // base_url() ends in '/' and every path here starts with '/', so the path's first character is
  // dropped to avoid a double slash.
  std::string url(std::string_view path) const {
    return server_.base_url() + std::string(path.substr(1));
  }

  // Must be declared before builder_ and server_: members are built in declaration order, and both
  // of them take folders under dir_.
  test::TempDir dir_;
  // builder_ and server_ share dir_/server, so whatever the builder publishes is what the server
  // hands out.
  ReleaseBuilder builder_{dir_ / "server"};
  HttpsServer server_{dir_ / "server"};
  LauncherContext context_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

// Checks that an unscripted request gets the published document: the envelope and manifest come
// back unchanged, there is no wait, and exactly one request is made with a no-cache header and the
// launcher's user agent.
TEST_F(ReleaseFetch, VerifiedReleaseCarriesTheEnvelopeAsReceived) {
  test::BuiltRelease built = builder_.publish();
  Result<VerifiedRelease> release = fetch();
  ASSERT_TRUE(release.ok()) << error_text(release);
  EXPECT_EQ(release->envelope, built.envelope);
  EXPECT_EQ(release->manifest, built.manifest);
  EXPECT_TRUE(sleeps_.empty());

  auto requests = server_.requests_for(kReleasePath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("cache-control"), "no-cache");
  EXPECT_EQ(requests[0].header("user-agent"), "ZelkuLauncher/0.1");
}

struct UrlCase {
  const char* name;
  std::optional<std::string> base;  // "{}" stands for the server's host and port
  std::string expected;
};

// gtest uses this overload to print the parameter in failure output; an absent base prints as
// "(none)".
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.base.value_or("(none)"); }

// Combines the fixture's server and builder with one UrlCase per instance.
class ReleaseUrlRules : public ReleaseFetch, public ::testing::WithParamInterface<UrlCase> {};

// Puts the live server's address in place of "{}" and builds the context from that base. The empty
// request log then proves that each bad URL is refused before any connection is made. Bases
// without "{}" stay as written.
TEST_P(ReleaseUrlRules, RefusesBeforeAnyRequest) {
  std::optional<std::string> base = GetParam().base;
  if (base) {
    std::string authority = "127.0.0.1:" + std::to_string(server_.port());
    if (auto at = base->find("{}"); at != std::string::npos) base->replace(at, 2, authority);
  }
  context_ = make_context(base);
  builder_.publish();
  EXPECT_EQ(error_text(fetch()), GetParam().expected);
  EXPECT_TRUE(server_.requests().empty());
}

// No base, a scheme other than https, a base without a trailing slash, user or password parts, and
// an empty query or fragment each get the configuration's own sentence. The last two cases expect
// short texts without any leading sentence.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseUrlRules,
    ::testing::Values(
        UrlCase{"Absent", std::nullopt, "Game downloads have not been connected yet."},
        UrlCase{"PlainHttp", "http://{}/", "Game downloads require HTTPS."},
        UrlCase{"OtherScheme", "ftp://{}/", "Game downloads require HTTPS."},
        UrlCase{"NoTrailingSlash", "https://{}/dl", "Invalid release URL configuration."},
        UrlCase{"UserName", "https://user@{}/", "Invalid release URL configuration."},
        UrlCase{"UserAndPassword", "https://user:pw@{}/", "Invalid release URL configuration."},
        UrlCase{"PasswordOnly", "https://:pw@{}/", "Invalid release URL configuration."},
        UrlCase{"EmptyQuery", "https://{}/?", "Invalid release URL configuration."},
        UrlCase{"EmptyFragment", "https://{}/#", "Invalid release URL configuration."},
        UrlCase{"Unparsable", "https://", "empty host"},
        UrlCase{"BadPort", "https://127.0.0.1:99999/", "invalid port number"}),
    [](const auto& info) { return std::string(info.param.name); });

// Upper-cases the five letters of the scheme in the server's URL; the fetch must still succeed, so
// the scheme is compared without regard to case.
TEST_F(ReleaseFetch, SchemeInCapitalsIsAccepted) {
  builder_.publish();
  std::string base = server_.base_url();
  base.replace(0, 5, "HTTPS");
  context_ = make_context(base);
  EXPECT_EQ(error_text(fetch()), "success");
}

// A second builder with the same keys publishes into server/dl. With base ".../dl/", the request
// target keeps "/dl/" in front of the release path. release_url joins other relative paths the
// same way: "chunks/abc" becomes base + "dl/chunks/abc".
TEST_F(ReleaseFetch, BasePathIsKeptInFrontOfTheReleasePath) {
  ReleaseBuilder nested(dir_ / "server" / "dl", builder_.keys());
  nested.add_executable();
  nested.publish();
  context_ = make_context(server_.base_url() + "dl/");
  ASSERT_EQ(error_text(fetch()), "success");
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/dl/releases/stable/linux-x86_64/latest.json");

  Result<std::string> chunk = release_url(context_, "chunks/abc");
  EXPECT_EQ(*chunk, server_.base_url() + "dl/chunks/abc");
}

// A 404 is not retried: one request, no wait, and the client's status text is added after the
// leading sentence.
TEST_F(ReleaseFetch, NotFoundIsFinalAfterOneRequest) {
  builder_.publish();
  server_.script(kReleasePath, {Reply::status_only(404)});
  EXPECT_EQ(error_text(fetch()), kCannotRetrieveRelease +
                                     ": HTTP status client error (404 Not Found) for url (" +
                                     url(kReleasePath) + ")");
  EXPECT_EQ(server_.count(kReleasePath), 1u);
  EXPECT_TRUE(sleeps_.empty());
}

// Only two 503 replies are scripted, so the third request gets the published document. The two
// waits before the second and third attempts double from 150 ms to 300 ms.
TEST_F(ReleaseFetch, ServerErrorsAreRetriedWithGrowingWaits) {
  test::BuiltRelease built = builder_.publish();
  server_.script(kReleasePath, {Reply::status_only(503), Reply::status_only(503)});
  Result<VerifiedRelease> release = fetch();
  ASSERT_TRUE(release.ok()) << error_text(release);
  EXPECT_EQ(release->manifest, built.manifest);
  EXPECT_EQ(server_.count(kReleasePath), 3u);
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{150ms, 300ms}));
}

// 429, 408 and 500 all count as retryable. Each case clears the request log and the recorded waits
// so that its counts stand alone. Three failures in a row end the fetch with the last status in
// the error.
TEST_F(ReleaseFetch, RetryableFailuresStopAfterThreeRequests) {
  builder_.publish();
  struct Case {
    int status;
    std::string refusal;
  };
  for (const Case& c : {Case{429, "HTTP status client error (429 Too Many Requests)"},
                        Case{408, "HTTP status client error (408 Request Timeout)"},
                        Case{500, "HTTP status server error (500 Internal Server Error)"}}) {
    server_.clear_log();
    sleeps_.clear();
    server_.script(kReleasePath, {Reply::status_only(c.status), Reply::status_only(c.status),
                                  Reply::status_only(c.status)});
    EXPECT_EQ(error_text(fetch()),
              kCannotRetrieveRelease + ": " + c.refusal + " for url (" + url(kReleasePath) + ")");
    EXPECT_EQ(server_.count(kReleasePath), 3u) << c.status;
    EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{150ms, 300ms}));
  }
}

// Aims the context at a port with no listener. Only the start of the error is compared, because
// the text after the URL comes from the connection attempt. Two waits show that three attempts
// were made.
TEST_F(ReleaseFetch, RefusedConnectionIsTriedThreeTimes) {
  std::string base = "https://127.0.0.1:" + std::to_string(HttpsServer::unused_port()) + "/";
  context_ = make_context(base);
  Result<VerifiedRelease> release = fetch();
  std::string text = error_text(release);
  EXPECT_TRUE(text.starts_with(kCannotRetrieveRelease + ": error sending request for url (" + base +
                               "releases/stable/linux-x86_64/latest.json): "))
      << text;
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{150ms, 300ms}));
}

TEST_F(ReleaseFetch, BodyCutShortIsRetried) {
  test::BuiltRelease built = builder_.publish();
  Reply truncated = Reply::status_only(200, built.document);
  // Cuts the scripted reply short after 10 bytes. The fetch retries once after 150 ms and then
  // gets the full unscripted document.
  truncated.close_after = 10;
  server_.script(kReleasePath, {truncated});
  ASSERT_EQ(error_text(fetch()), "success");
  EXPECT_EQ(server_.count(kReleasePath), 2u);
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{150ms}));
}

TEST_F(ReleaseFetch, DocumentOfExactlyTheLimitIsAccepted) {
  test::BuiltRelease built = builder_.publish();
  // Pads the document with spaces up to exactly MAX_RELEASE_RESPONSE bytes. It must still verify,
  // so the limit includes its own value.
  std::string padded =
      built.document + std::string(MAX_RELEASE_RESPONSE - built.document.size(), ' ');
  server_.always(kReleasePath, Reply::status_only(200, padded));
  Result<VerifiedRelease> release = fetch();
  ASSERT_TRUE(release.ok()) << error_text(release);
  EXPECT_EQ(release->envelope, built.envelope);
}

TEST_F(ReleaseFetch, DocumentOverTheLimitIsRefused) {
  test::BuiltRelease built = builder_.publish();
  std::string padded =
      built.document + std::string(MAX_RELEASE_RESPONSE + 1 - built.document.size(), ' ');
  server_.always(kReleasePath, Reply::status_only(200, padded));
  EXPECT_EQ(error_text(fetch()), "Release response is too large.");

  // Whatever the server sends, the request keeps one byte over the limit at most.
  padded.append(4'000'000, ' ');
  server_.always(kReleasePath, Reply::status_only(200, padded));
  // Calls the request layer directly with a body 4,000,000 bytes longer than that.
  Result<std::string> body = send_release_request(context_, url(kReleasePath), recorder());
  ASSERT_TRUE(body.ok());
  // Reading stops at limit + 1 bytes. That is enough to tell an oversized body from one of exactly
  // the limit without reading the rest.
  EXPECT_EQ(body->size(), MAX_RELEASE_RESPONSE + 1);
}

TEST_F(ReleaseFetch, RedirectIsNotFollowedAndItsBodyIsParsed) {
  test::BuiltRelease built = builder_.publish();
  // The 302's Location is never requested. Its body, "Moved.", is parsed as the release, which
  // fails as an invalid response after a single request.
  server_.script(kReleasePath, {Reply::redirect(302, url("/elsewhere.json"), "Moved.")});
  std::string text = error_text(fetch());
  EXPECT_TRUE(text.starts_with("Invalid release response.: ")) << text;
  EXPECT_EQ(server_.count("/elsewhere.json"), 0u);
  EXPECT_EQ(server_.count(kReleasePath), 1u);

  // The same redirect with the real document as its body succeeds, so any 302 body is treated as
  // the release.
  server_.script(kReleasePath, {Reply::redirect(302, url("/elsewhere.json"), built.document)});
  EXPECT_EQ(error_text(fetch()), "success");
}

TEST_F(ReleaseFetch, OlderReleaseThanEverInstalledIsRefused) {
  // With a recorded floor of 7, sequence 7 is accepted, so an equal sequence passes; only 6 is
  // refused as older.
  record_highest_sequence(7);
  builder_.settings().sequence = 7;
  builder_.publish();
  EXPECT_EQ(error_text(fetch()), "success");

  builder_.settings().sequence = 6;
  builder_.publish();
  EXPECT_EQ(error_text(fetch()),
            "The server offered an older release. Update refused; your installed game is "
            "unchanged.");
}

TEST_F(ReleaseFetch, SignatureIsJudgedBeforeTheInstallState) {
  fs::create_directories(dir_ / "library");
  // A damaged state.json and a release signed with a foreign key: the signature error must win, so
  // the signature is checked before the state file is read.
  std::ofstream(dir_ / "library" / "state.json") << "{damaged";
  ReleaseBuilder stranger(dir_ / "server");  // signs with a key the launcher does not trust
  stranger.add_executable();
  stranger.publish();
  // fetch() is called a second time only to show its text if the check fails.
  EXPECT_TRUE(
      error_text(fetch()).starts_with("Release signature is invalid. No game files were changed."))
      << error_text(fetch());

  // The correctly signed release replaces the foreign one in the same folder, and only then is the
  // damaged state reported.
  builder_.publish();
  EXPECT_TRUE(error_text(fetch()).starts_with("Installation state is damaged."));
}

TEST_F(ReleaseFetch, ValidationFailureOfASignedManifestPassesThrough) {
  // The mutator changes the manifest before it is signed, so the signature holds and the
  // validation message comes back unchanged.
  builder_.publish([](Manifest& manifest) { manifest.channel = "beta"; });
  EXPECT_EQ(error_text(fetch()), "This release does not match this launcher, platform or channel.");
}

TEST_F(ReleaseFetch, CompressedReleaseKeepsIncompressibleChunksRaw) {
  // zstd with 4096-byte chunks. The fixed seed 5 makes the 4096 bytes of noise, and so the
  // encoding chosen for them, repeat from run to run.
  builder_.settings().encoding = ChunkEncoding::zstd;
  builder_.settings().chunk_size = 4096;
  std::mt19937 random(5);
  std::string noise(4096, '\0');
  for (char& byte : noise) byte = static_cast<char>(random() & 0xff);
  builder_.add_file("noise.bin", noise);
  test::BuiltRelease built = builder_.publish();
  Result<VerifiedRelease> release = fetch();
  ASSERT_TRUE(release.ok()) << error_text(release);
  for (const GameFile& file : release->manifest.files) {
    for (const Chunk& chunk : file.chunks) {
      // No chunk may be served larger than its raw size, and every served blob must have exactly
      // the announced download size.
      EXPECT_LE(chunk.downloadSize, chunk.size);
      EXPECT_EQ(built.served.at(chunk.downloadSha256).size(), chunk.downloadSize);
    }
  }
  // 5000 equal bytes compress; the first chunk of the level file is served compressed.
  EXPECT_EQ(release->manifest.files[1].chunks[0].encoding, ChunkEncoding::zstd);
  // Index 2 is noise.bin, added after the executable and the level file; compression would not
  // shrink its chunk, so the chunk is served raw.
  EXPECT_EQ(release->manifest.files[2].chunks[0].encoding, ChunkEncoding::raw);
}

}  // namespace
}  // namespace zelku::engine
