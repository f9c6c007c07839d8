/*
 * Runs the HTTP client against a local HTTPS test server and a listener that never answers. It
 * checks sent headers, status classification, redirects left unfollowed, and connection,
 * certificate and time-out failures. Body reads are tested when they stall, are cancelled, are cut
 * short or are abandoned, and when many threads read at once. Each test gets a fresh server
 * serving files from a temporary folder, plus a client built from the server's options. Scripted
 * replies replace files for chosen paths, and TearDown releases any stalled replies before the
 * server goes.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "net/http_client.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using test::HttpsServer;
using test::random_bytes;
using test::Reply;
using test::write_file;

// Renders a status or result as its error text, or "success", so each expectation compares one
// string.
std::string error_text(const Status& status) {
  return status ? std::string("success") : status.error().render();
}

template <class T>
std::string error_text(const Result<T>& result) {
  return result ? std::string("success") : result.error().render();
}

// libcurl words a time-out by where it struck ("Operation timed out after ...", "SSL connection
// timeout"); the page recognises both words.
bool says_timed_out(const std::string& text) {
  return text.find("timed out") != std::string::npos || text.find("timeout") != std::string::npos;
}

// A TCP port that accepts connections but never answers the TLS handshake.
class SilentListener {
 public:
  // Binds to port 0 on loopback so the kernel picks a free port, which getsockname then reads
  // back.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  // Accepted connections stay open until here, so a client sees a connected peer that never
  // speaks.
  ~SilentListener() {
    for (int connection : accepted_) ::close(connection);
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/latest.json"; }
  // Waits until a client has connected, and keeps the connection open and silent.
  void await_connection() {
    // Waits at most kPatience for a pending connection. If none arrives the test fails instead of
    // hanging.
    pollfd pending{fd_, POLLIN, 0};
    const int timeout_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(test::kPatience).count());
    if (::poll(&pending, 1, timeout_ms) != 1) {
      ADD_FAILURE() << "awaited a connection to the silent listener for " << test::kPatience.count()
                    << " s in vain";
      return;
    }
    // Accepting takes the connection off the backlog; it is never read from or written to.
    accepted_.push_back(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
  }

 private:
  std::vector<int> accepted_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class HttpClientTest : public ::testing::Test {
 protected:
  // Each test starts with a server serving dir_ and a shared client built from the server's
  // options, which trust its certificate.
  void SetUp() override {
    server_ = std::make_unique<HttpsServer>(dir_.path());
    client_ = make_client(server_->client_options());
  }
  void TearDown() override { server_->release_stalls(); }

  // Records a failure with the client's error text when creation fails.
  static std::shared_ptr<HttpClient> make_client(const HttpClientOptions& options) {
    auto client = HttpClient::create(options);
    EXPECT_TRUE(client.ok()) << error_text(client);
    return *client;
  }

  std::string url(std::string_view path) const { return server_->base_url() + std::string(path); }

  test::TempDir dir_;
  std::unique_ptr<HttpsServer> server_;
  std::shared_ptr<HttpClient> client_;
};

TEST_F(HttpClientTest, SendsTheLauncherUserAgentAndTheCallersHeaders) {
  write_file(dir_ / "file.txt", "hello");
  // Sends one extra header; the reply's header lookup is case-insensitive, as "CONTENT-length"
  // shows.
  auto reply = client_->send({url("file.txt"), {{"Cache-Control", "no-cache"}}});
  ASSERT_TRUE(reply.ok()) << error_text(reply);
  EXPECT_EQ(reply->status(), 200);
  EXPECT_EQ(reply->header("CONTENT-length"), "5");
  EXPECT_EQ(reply->content_length(), 5u);
  EXPECT_EQ(error_text(reply->read_to_end(100)), "success");

  auto requests = server_->requests_for("/file.txt");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("user-agent"), "ZelkuLauncher/0.1");
  EXPECT_EQ(requests[0].header("cache-control"), "no-cache");
  // The client adds no Accept-Encoding header of its own.
  EXPECT_FALSE(requests[0].header("accept-encoding").has_value());
}

TEST_F(HttpClientTest, ClientWithoutUserAgentSendsNone) {
  HttpClientOptions options = server_->client_options();
  // Without a user agent, no User-Agent header is sent at all, while the caller's own headers
  // still are.
  options.user_agent.reset();
  auto client = make_client(options);
  write_file(dir_ / "feed.json", "{}");
  auto reply = client->send({url("feed.json"), {{"Accept", "application/json"}}});
  ASSERT_TRUE(reply.ok()) << error_text(reply);
  auto requests = server_->requests_for("/feed.json");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].header("user-agent").has_value());
  EXPECT_EQ(requests[0].header("accept"), "application/json");
}

TEST_F(HttpClientTest, RefusedStatusesGiveTheClassifiedTexts) {
  server_->script("/missing", {Reply::status_only(404)});
  server_->script("/busy", {Reply::status_only(503)});
  server_->script("/limited", {Reply::status_only(429)});
  struct Case {
    const char* path;
    int status;
    std::string expected;
  };
  for (const Case& c : {
           Case{"missing", 404,
                "HTTP status client error (404 Not Found) for url (" + url("missing") + ")"},
           Case{"busy", 503,
                "HTTP status server error (503 Service Unavailable) for url (" + url("busy") + ")"},
           Case{
               "limited", 429,
               "HTTP status client error (429 Too Many Requests) for url (" + url("limited") + ")"},
       }) {
    auto reply = client_->send({url(c.path), {}});
    // A 4xx or 5xx reply is still a successful send. Only error_for_status turns it into an error
    // naming the status, reason phrase and URL.
    ASSERT_TRUE(reply.ok()) << error_text(reply);
    EXPECT_EQ(reply->status(), c.status);
    EXPECT_EQ(error_text(reply->error_for_status()), c.expected);
  }
  // 206 and 302 are not treated as errors by status_error.
  EXPECT_TRUE(status_error(206, "https://x/").ok());
  EXPECT_TRUE(status_error(302, "https://x/").ok());
}

TEST(HttpStatus, ReasonPhrasesCoverTheTableAndUnknownCodesSaySo) {
  EXPECT_EQ(canonical_reason(100), "Continue");
  EXPECT_EQ(canonical_reason(418), "I'm a teapot");
  EXPECT_EQ(canonical_reason(511), "Network Authentication Required");
  // Codes missing from the reason table give an empty phrase, which status errors show as
  // "<unknown status code>". 499 and 599 are still classed by their hundreds.
  for (int unknown : {0, 99, 420, 512, 999}) EXPECT_EQ(canonical_reason(unknown), "") << unknown;
  EXPECT_EQ(status_error(499, "https://x/").error().render(),
            "HTTP status client error (499 <unknown status code>) for url (https://x/)");
  EXPECT_EQ(status_error(599, "https://x/").error().render(),
            "HTTP status server error (599 <unknown status code>) for url (https://x/)");
}

TEST_F(HttpClientTest, RedirectIsTheReplyAndIsNotFollowed) {
  write_file(dir_ / "target", "target body");
  // The 302 reply and its own body are what the caller gets; the Location target is never
  // requested.
  server_->script("/moved", {Reply::redirect(302, url("target"), "moved body")});
  auto reply = client_->send({url("moved"), {}});
  ASSERT_TRUE(reply.ok()) << error_text(reply);
  EXPECT_EQ(reply->status(), 302);
  EXPECT_EQ(reply->header("location"), url("target"));
  auto body = reply->read_to_end(1000);
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(*body, "moved body");
  EXPECT_EQ(server_->count("/target"), 0u);
}

TEST_F(HttpClientTest, RefusedConnectionIsASendError) {
  // Nothing listens on this port, so connecting fails. "onnect" matches the failure text whichever
  // capitalisation it uses.
  std::string target = "https://127.0.0.1:" + std::to_string(HttpsServer::unused_port()) + "/x";
  auto reply = client_->send({target, {}});
  ASSERT_FALSE(reply.ok());
  std::string text = reply.error().render();
  EXPECT_TRUE(text.starts_with("error sending request for url (" + target + "): ")) << text;
  EXPECT_NE(text.find("onnect"), std::string::npos) << text;
}

TEST_F(HttpClientTest, UntrustedCertificateIsASendError) {
  // Without the test server among the trusted authorities the TLS handshake fails, so no request
  // reaches the server.
  auto client = make_client(HttpClientOptions{});  // the system's authorities only
  auto reply = client->send({url("x"), {}});
  ASSERT_FALSE(reply.ok());
  EXPECT_TRUE(
      reply.error().render().starts_with("error sending request for url (" + url("x") + ")"));
  EXPECT_EQ(server_->count("/x"), 0u);
}

TEST_F(HttpClientTest, RequestTimeoutBeforeTheHeadSaysTimedOut) {
  SilentListener silent;
  HttpClientOptions options = server_->client_options();
  // The listener accepts but never answers, so the 300 ms request time-out runs out during the TLS
  // handshake.
  options.request_timeout = std::chrono::milliseconds(300);
  auto client = make_client(options);
  std::string target = "https://127.0.0.1:" + std::to_string(silent.port()) + "/latest.json";
  auto reply = client->send({target, {}});
  ASSERT_FALSE(reply.ok());
  std::string text = reply.error().render();
  EXPECT_TRUE(text.starts_with("error sending request for url (" + target + "): ")) << text;
  EXPECT_TRUE(says_timed_out(text)) << text;
}

TEST_F(HttpClientTest, AnEndedClientThreadFailsPendingAndLaterRequestsAtOnce) {
  SilentListener silent;
  std::atomic<bool> broken{false};
  HttpClientOptions options = server_->client_options();
  // Once broken is set the hook throws, which ends the client thread with "injected failure" as
  // its cause.
  options.before_round = [&] {
    if (broken) throw std::runtime_error("injected failure");
  };
  auto client = make_client(options);
  const std::string expected_cause = ": the HTTP client stopped: injected failure";

  Result<HttpResponse> pending = LauncherError("not sent");
  // This request hangs on the silent listener until the client thread ends.
  std::thread waiting([&] { pending = client->send({silent.url(), {}}); });
  // Makes sure the pending request is connected before the client is broken.
  silent.await_connection();
  broken = true;
  // A new request makes the client run again and hit the throwing hook. This request and the
  // pending one both fail with the thread's cause.
  auto woken = client->send({url("a"), {}});
  waiting.join();
  EXPECT_EQ(error_text(pending),
            "error sending request for url (" + silent.url() + ")" + expected_cause);
  EXPECT_EQ(error_text(woken), "error sending request for url (" + url("a") + ")" + expected_cause);

  // Requests made after the thread has ended fail with that same cause.
  auto later = client->send({url("b"), {}});
  EXPECT_EQ(error_text(later), "error sending request for url (" + url("b") + ")" + expected_cause);
}

// A time-out short enough to keep the suite quick may pass on a loaded machine before the part of
// the exchange that has to succeed (connection, TLS, head) is done. `attempt` reports whether that
// part was in time; if not, it runs again with twice the time-out.
void with_time_out_that_fits(const std::function<bool(std::chrono::milliseconds)>& attempt) {
  // Starts at 300 ms and doubles after each try, so the tenth try allows 300 ms × 2^9 = 153.6 s.
  std::chrono::milliseconds time_out{300};
  for (int tries = 0; tries < 10; ++tries, time_out *= 2) {
    if (attempt(time_out)) return;
  }
  ADD_FAILURE() << "the exchange never got far enough to test the time-out";
}

TEST_F(HttpClientTest, StalledBodyEndsWithTheRequestTimeout) {
  Reply stalled = Reply::status_only(200, std::string(1000, 'x'));
  // The server sends 10 body bytes and then stalls, so reading the rest has to end by the
  // time-out.
  stalled.stall_after = 10;
  server_->always("/stalled", stalled);
  with_time_out_that_fits([&](std::chrono::milliseconds time_out) {
    HttpClientOptions options = server_->client_options();
    options.request_timeout = time_out;
    auto client = make_client(options);
    auto reply = client->send({url("stalled"), {}});
    // A failed send means the time-out struck before the head arrived; the attempt is repeated
    // with a longer one.
    if (!reply.ok()) return false;
    auto body = reply->read_to_end(2000);
    EXPECT_FALSE(body.ok());
    std::string text = error_text(body);
    EXPECT_TRUE(text.starts_with("error reading a body from connection: ")) << text;
    EXPECT_TRUE(says_timed_out(text)) << text;
    return true;
  });
}

TEST_F(HttpClientTest, ReadTimeoutLimitsEachWaitForTheBody) {
  Reply stalled = Reply::status_only(200, std::string(1000, 'x'));
  stalled.stall_after = 10;
  server_->always("/stalled", stalled);
  with_time_out_that_fits([&](std::chrono::milliseconds time_out) {
    HttpClientOptions options = server_->client_options();
    options.user_agent.reset();
    options.request_timeout.reset();
    // Only the read time-out is set, so the wait after the first 10 bytes ends by it alone.
    options.read_timeout = time_out;
    auto client = make_client(options);
    auto reply = client->send({url("stalled"), {}});
    if (!reply.ok()) return false;
    char piece[100];
    auto first = reply->read(piece);
    if (!first.ok()) return false;
    EXPECT_EQ(*first, 10u);
    auto second = reply->read(piece);
    EXPECT_EQ(error_text(second), "error reading a body from connection: operation timed out");
    return true;
  });
}

TEST_F(HttpClientTest, CancelCheckInterruptsAStalledRead) {
  Reply stalled = Reply::status_only(200, std::string(1000, 'x'));
  stalled.stall_after = 10;
  server_->script("/stalled", {stalled});
  auto reply = client_->send({url("stalled"), {}});
  ASSERT_TRUE(reply.ok()) << error_text(reply);
  std::atomic<bool> paused{false};
  // The read is cancelled through this check; it turns true 100 ms into the stalled second read,
  // which then fails with "Request cancelled."
  CancelCheck cancel = [&] { return paused.load(); };
  char piece[100];
  auto first = reply->read(piece, cancel);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, 10u);
  std::thread pauser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    paused = true;
  });
  auto second = reply->read(piece, cancel);
  pauser.join();
  EXPECT_EQ(error_text(second), "error reading a body from connection: Request cancelled.");
}

TEST_F(HttpClientTest, TruncatedBodyIsAReadError) {
  Reply truncated = Reply::status_only(200, std::string(5000, 'x'));
  // The server closes after 1000 of the 5000 bytes, so read_to_end meets the end of the connection
  // early and fails.
  truncated.close_after = 1000;
  server_->script("/truncated", {truncated});
  auto reply = client_->send({url("truncated"), {}});
  ASSERT_TRUE(reply.ok()) << error_text(reply);
  auto body = reply->read_to_end(10'000);
  ASSERT_FALSE(body.ok());
  EXPECT_TRUE(body.error().render().starts_with("error reading a body from connection: "))
      << body.error().render();
}

TEST_F(HttpClientTest, LargeBodyReadSlowlyArrivesWhole) {
  // Far more than the client buffers, so the transfer is paused and resumed many times.
  const std::string content = random_bytes(9 * 1024 * 1024 + 17, 7);
  write_file(dir_ / "big.bin", content);
  auto reply = client_->send({url("big.bin"), {}});
  ASSERT_TRUE(reply.ok()) << error_text(reply);
  std::string received;
  // Reads in 64 KiB pieces until a read returns 0, which marks the end of the body.
  std::vector<char> piece(65536);
  while (true) {
    auto got = reply->read(piece);
    ASSERT_TRUE(got.ok()) << error_text(got);
    if (*got == 0) break;
    received.append(piece.data(), *got);
  }
  EXPECT_EQ(received.size(), content.size());
  // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing megabytes of body.
  EXPECT_TRUE(received == content);
}

TEST_F(HttpClientTest, ReadToEndKeepsAtMostTheLimit) {
  write_file(dir_ / "long.bin", std::string(4 * 1024 * 1024, 'a'));
  auto reply = client_->send({url("long.bin"), {}});
  ASSERT_TRUE(reply.ok());
  // With a limit below the body's size, exactly the limit is kept: 1'000'001 of the 4 MiB.
  auto body = reply->read_to_end(1'000'001);
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(body->size(), 1'000'001u);
}

TEST_F(HttpClientTest, RangeRequestGetsPartialContent) {
  write_file(dir_ / "ten", "0123456789");
  auto reply =
      client_->send({url("ten"), {{"Range", "bytes=4-"}, {"Accept-Encoding", "identity"}}});
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->status(), 206);
  EXPECT_EQ(reply->header("content-range"), "bytes 4-9/10");
  EXPECT_EQ(*reply->read_to_end(100), "456789");
  // The Range header reaches the server unchanged, and the 206 body holds bytes 4 to 9.
  EXPECT_EQ(server_->requests_for("/ten")[0].header("range"), "bytes=4-");
}

TEST_F(HttpClientTest, AbandonedResponseDoesNotDisturbLaterRequests) {
  const std::string content = random_bytes(3 * 1024 * 1024, 3);
  write_file(dir_ / "big.bin", content);
  write_file(dir_ / "small", "small");
  {
    // This reply is dropped after 10 bytes of a 3 MiB body; the request that follows must still
    // complete.
    auto reply = client_->send({url("big.bin"), {}});
    ASSERT_TRUE(reply.ok());
    char piece[10];
    ASSERT_TRUE(reply->read(piece).ok());
  }  // dropped mid-body
  auto reply = client_->send({url("small"), {}});
  ASSERT_TRUE(reply.ok()) << error_text(reply);
  EXPECT_EQ(*reply->read_to_end(100), "small");
}

TEST_F(HttpClientTest, ServesManyThreadsAtOnce) {
  // Eight threads each fetch their own file three times, all at once. Sizes and seeds differ per
  // file, so a body delivered to the wrong thread shows up.
  constexpr int kThreads = 8;
  std::vector<std::string> contents;
  for (int i = 0; i < kThreads; ++i) {
    contents.push_back(
        random_bytes(700'000 + static_cast<std::size_t>(i), static_cast<unsigned>(i)));
    write_file(dir_ / ("f" + std::to_string(i)), contents.back());
  }
  std::vector<std::string> received(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 3; ++round) {
        auto reply = client_->send({url("f" + std::to_string(i)), {}});
        // A failed send ends this thread's rounds; if no body was ever kept, the comparison below
        // fails.
        if (!reply) return;
        auto body = reply->read_to_end(2'000'000);
        if (body) received[static_cast<std::size_t>(i)] = std::move(*body);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_TRUE(received[static_cast<std::size_t>(i)] == contents[static_cast<std::size_t>(i)])
        << i;
  }
}

}  // namespace
}  // namespace zelku
