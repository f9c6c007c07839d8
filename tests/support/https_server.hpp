// HttpsServer: a real HTTPS/1.1 server on 127.0.0.1 (ephemeral port) for tests, with a CA and a
// certificate for 127.0.0.1/localhost made at test time. It serves a folder (the release tree),
// honours "Range: bytes=N-" and "bytes=N-M" with 206 replies, and can be scripted per path: a
// sequence of replies, then a reply for every later request; a reply can stall its body (until
// release_stalls() or the server stops), close mid-body, announce any length or any header.
// Every request is logged. Thread-safe; the destructor stops it and joins its threads.
//
//   HttpsServer server(release_dir);
//   auto client = HttpClient::create(server.client_options());
//   server.script("/releases/stable/linux-x86_64/latest.json", {Reply::status_only(503)});
//   ... server.requests_for("/chunks/<sha>")[0].header("range")
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "net/http_client.hpp"

namespace zelku::test {

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Announced Content-Length; body.size() when absent.
  std::optional<std::uint64_t> content_length;
  // Send this many body bytes, then wait until release_stalls() (or the server stops) before the
  // rest.
  std::optional<std::size_t> stall_after;
  // Send this many body bytes, then close the connection.
  std::optional<std::size_t> close_after;
  // Close the connection as soon as the request is read, without any reply.
  bool hang_up = false;
  // Send the body in chunked transfer coding, announcing no length (content_length is ignored).
  bool chunked = false;

  static Reply status_only(int status, std::string body = {});
  static Reply redirect(int status, std::string location, std::string body = {});
};

// A fixed address and certificate in place of an ephemeral port and the per-process test CA (a
// long-running local service whose clients were told its CA beforehand).
struct ServerIdentity {
  std::uint16_t port = 0;                   // 0: an ephemeral port
  std::filesystem::path certificate_chain;  // PEM: the server's certificate, then its issuers
  std::filesystem::path private_key;        // PEM
  std::filesystem::path ca_file;            // PEM of the CA that clients must trust
};

struct RequestRecord {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // without the query
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header named `name`, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

class HttpsServer {
 public:
  // Serves files below `root` (none when empty: every unscripted path is 404).
  explicit HttpsServer(std::filesystem::path root = {});
  HttpsServer(std::filesystem::path root, const ServerIdentity& identity);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:<port>/"
  std::string base_url() const;
  // PEM file of the CA that signed the server's certificate.
  const std::filesystem::path& ca_file() const;
  // The launcher's client settings, trusting this server's CA.
  HttpClientOptions client_options() const;

  void set_root(std::filesystem::path root);
  // The next requests of `path` get `replies` in order; later ones fall back to always()/the
  // folder.
  void script(const std::string& path, std::vector<Reply> replies);
  // Every request of `path` (after any scripted ones) gets `reply`.
  void always(const std::string& path, Reply reply);
  void clear_scripts();
  // Lets every stalled body (now and later) continue.
  void release_stalls();

  std::vector<RequestRecord> requests() const;
  std::vector<RequestRecord> requests_for(std::string_view path) const;
  std::size_t count(std::string_view path) const { return requests_for(path).size(); }
  void clear_log();
  // Waits until every connection has ended. Once a client has closed its connections, each request
  // it sent on them has been logged by then (a request can only follow an accepted connection).
  // False, with a failure saying how many are still open, if they have not ended in time.
  bool wait_until_no_connections();
  // Called on the connection's thread with every request after it is logged and before it is
  // answered, without the server's lock held (it may script replies).
  void on_request(std::function<void(const RequestRecord&)> observer);

  // A port on 127.0.0.1 that nothing listens on (connections are refused).
  static std::uint16_t unused_port();

 private:
  struct Connection;
  void accept_loop();
  void serve(int fd);
  Reply reply_for(const RequestRecord& request);
  Reply file_reply(const RequestRecord& request) const;
  bool send_reply(void* ssl, const RequestRecord& request, const Reply& reply);
  void wait_for_release();
  void listen_on(std::uint16_t port);

  std::filesystem::path root_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::uint16_t port_ = 0;
  void* ssl_context_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::condition_variable connections_ended_;
  bool stopping_ = false;
  bool stalls_released_ = false;
  std::map<std::string, std::deque<Reply>> scripted_;
  std::map<std::string, Reply> permanent_;
  std::vector<RequestRecord> log_;
  std::function<void(const RequestRecord&)> observer_;
  std::filesystem::path ca_file_;
  std::vector<int> open_fds_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::vector<Worker> connections_;
  std::thread acceptor_;
};

}  // namespace zelku::test
