/*
 * A loopback HTTPS server for tests. It serves files under a root folder with byte ranges, and
 * lets a test script replies per path, log and observe each request, and stall or cut a reply
 * part-way through its body. The constructor sets up TLS, binds a port and starts an accept
 * thread. Each accepted connection gets a thread running serve, which parses request heads and
 * picks a reply through reply_for: a queued script, then a permanent reply, then a file. It writes
 * that reply with send_reply. One mutex guards the scripts, log, root, open descriptors and stop
 * flag, and the destructor stops and joins every thread.
 */
#include "support/https_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "support/temp_dir.hpp"
#include "support/waiting.hpp"

namespace zelku::test {
namespace {

// Compares byte by byte with ASCII case folding. The four-iterator std::equal returns false when
// the lengths differ.
bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Appends the text of the oldest queued OpenSSL error, if any. When the queue is empty, only
// `what` is reported.
[[noreturn]] void fail(const std::string& what) {
  unsigned long code = ERR_get_error();
  char text[256] = {};
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  throw std::runtime_error("test HTTPS server: " + what + " " + text);
}

// Lets unique_ptr call OpenSSL's free functions as stateless deleters.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The issuer is set as context because "keyid" copies the issuer's subject key identifier. The
  // CA gets its own identifier when it is made, before any server certificate asks for it.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) fail("extension");
  // X509_add_ext stores a copy, so the extension built here is freed right after.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

CertPtr make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                         long serial) {
  CertPtr cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate is its own signer, so its issuer name equals its subject name.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  if (X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    fail("sign");
  }
  return cert;
}

// The CA and the server's key and certificate, made once per test process.
struct Material {
  TempDir folder;
  std::filesystem::path ca_file;
  KeyPtr server_key;
  CertPtr server_cert;

  // The CA key lives only in this constructor, and only the CA certificate is written to disk for
  // clients to trust. The "e" mode flag is glibc's close-on-exec.
  Material() {
    KeyPtr ca_key(EVP_EC_gen("P-256"));
    server_key.reset(EVP_EC_gen("P-256"));
    if (!ca_key || !server_key) fail("key generation");
    CertPtr ca = make_certificate(ca_key.get(), "Zelku Test CA", nullptr, nullptr, 1);
    server_cert = make_certificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2);
    ca_file = folder / "ca.pem";
    FILE* out = std::fopen(ca_file.c_str(), "we");
    if (out == nullptr) fail("ca file");
    PEM_write_X509(out, ca.get());
    std::fclose(out);
  }
};

const Material& material() {
  // Built on the first call and shared by every default-identity server in the process, so keys
  // are generated once.
  static const Material made;
  return made;
}

std::string reason_of(int status) {
  std::string_view reason = canonical_reason(status);
  // Used for codes that canonical_reason has no text for.
  return reason.empty() ? "Status" : std::string(reason);
}

// Writes all of `data`; false when the peer has gone.
bool write_all(SSL* ssl, std::string_view data) {
  while (!data.empty()) {
    // SSL_write takes an int length, so each write is capped at 1 MiB, and the loop continues
    // after partial writes.
    int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
    int written = SSL_write(ssl, data.data(), chunk);
    if (written <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Closes the descriptor on every return path of file_reply after the open succeeds.
struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

// Fills `into` from `offset`; false on a read error or a file shorter than that.
bool read_at(int fd, std::uint64_t offset, std::string& into) {
  // pread at offset plus done leaves the file position alone. EINTR is retried, and end of file
  // before the buffer is full is a failure.
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got =
        ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Rejects an empty string, any trailing characters, a sign and overflow: "12a" and "-3" both give
// nullopt.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

Reply Reply::status_only(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

Reply Reply::redirect(int status, std::string location, std::string body) {
  Reply reply = status_only(status, std::move(body));
  // The Location header goes after any headers the reply already has.
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

// The first field whose name matches, case-insensitively, wins.
std::optional<std::string> RequestRecord::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (iequals(field, name)) return value;
  }
  return std::nullopt;
}

// Port 0 lets the kernel pick a free port, which listen_on reads back into port_.
HttpsServer::HttpsServer(std::filesystem::path root) : root_(std::move(root)) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test process
  const Material& keys = material();
  ca_file_ = keys.ca_file;
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) fail("context");
  ssl_context_ = context;
  if (SSL_CTX_use_certificate(context, keys.server_cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context, keys.server_key.get()) != 1) {
    fail("certificate");
  }
  listen_on(0);
}

HttpsServer::HttpsServer(std::filesystem::path root, const ServerIdentity& identity)
    : root_(std::move(root)), ca_file_(identity.ca_file) {
  std::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) fail("context");
  ssl_context_ = context;
  if (SSL_CTX_use_certificate_chain_file(context, identity.certificate_chain.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, identity.private_key.c_str(), SSL_FILETYPE_PEM) != 1) {
    // The context is freed before throwing, because no destructor runs for a constructor that
    // throws.
    SSL_CTX_free(context);
    fail("certificate " + identity.certificate_chain.string());
  }
  listen_on(identity.port);
}

// Listens only on loopback. SO_REUSEADDR lets a fixed identity port be bound again soon after a
// previous server on it closed.
void HttpsServer::listen_on(std::uint16_t port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) fail("socket");
  int on = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    // errno is saved before close can overwrite it.
    const std::string reason = std::strerror(errno);
    ::close(listen_fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
    fail("bind 127.0.0.1:" + std::to_string(port) + ": " + reason);
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  // The thread starts only after port_ and wake_fd_ are set, since accept_loop reads both.
  acceptor_ = std::thread([this] {
    try {
      accept_loop();
    } catch (...) {
      // Out of resources: the server stops accepting and the test sees refused requests.
    }
  });
}

// Setting stopping_ and shutting the sockets down under the lock makes reads blocked in serve
// return. The notification wakes replies stalled in wait_for_release, and the eventfd write wakes
// the poll in accept_loop. The acceptor is joined before connections_ is swapped, so no worker can
// be added afterwards.
HttpsServer::~HttpsServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  released_.notify_all();
  std::uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(wake_fd_, &one, sizeof one);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(connections_);
  }
  // Each worker removes and closes its own descriptor. The listening and wake descriptors close
  // only after every thread has ended.
  for (auto& worker : workers) worker.thread.join();
  ::close(listen_fd_);
  ::close(wake_fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
}

std::string HttpsServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

const std::filesystem::path& HttpsServer::ca_file() const { return ca_file_; }

// Only the CA file is set; every other option keeps its default.
HttpClientOptions HttpsServer::client_options() const {
  HttpClientOptions options;
  options.ca_file = ca_file().string();
  return options;
}

void HttpsServer::set_root(std::filesystem::path root) {
  std::lock_guard lock(mutex_);
  // file_reply reads the root on each request, so the change reaches connections that are already
  // open too.
  root_ = std::move(root);
}

void HttpsServer::script(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  auto& queue = scripted_[path];
  // Appends to the path's queue. Each request for the path takes the next reply in order, and once
  // the queue is empty, requests fall back to the permanent reply or the file.
  for (auto& reply : replies) queue.push_back(std::move(reply));
}

void HttpsServer::always(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier permanent reply. It is used only while the path's script queue is empty.
  permanent_[path] = std::move(reply);
}

void HttpsServer::clear_scripts() {
  std::lock_guard lock(mutex_);
  // The log and the root are left as they are.
  scripted_.clear();
  permanent_.clear();
}

void HttpsServer::release_stalls() {
  {
    std::lock_guard lock(mutex_);
    // The flag is never reset, so once it is set, later stalls pass straight through as well.
    stalls_released_ = true;
  }
  released_.notify_all();
}

std::vector<RequestRecord> HttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<RequestRecord> HttpsServer::requests_for(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RequestRecord> found;
  for (const auto& record : log_) {
    // Matches the path exactly. The query string is not part of the path.
    if (record.path == path) found.push_back(record);
  }
  return found;
}

void HttpsServer::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

bool HttpsServer::wait_until_no_connections() {
  std::unique_lock lock(mutex_);
  // Waits up to kPatience. On time-out it records a failure with the number of connections still
  // open.
  if (connections_ended_.wait_for(lock, kPatience, [this] { return open_fds_.empty(); }))
    return true;
  add_wait_failure(std::source_location::current(), "every connection to the server to end",
                   std::to_string(open_fds_.size()) + " still open");
  return false;
}

void HttpsServer::on_request(std::function<void(const RequestRecord&)> observer) {
  std::lock_guard lock(mutex_);
  // The observer is called on the connection's thread, outside the lock and before the reply is
  // chosen, so it may script the reply for that very request.
  observer_ = std::move(observer);
}

// Binding to port 0 makes the kernel pick a free loopback port, which is read back before the
// socket closes.
std::uint16_t HttpsServer::unused_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);  // bound but never listening: the port is free and refuses connections
  return ntohs(address.sin_port);
}

void HttpsServer::accept_loop() {
  while (true) {
    pollfd watched[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A wake-up ends the loop even when a connection is waiting to be accepted, and accept
    // failures just start the next poll.
    if (watched[1].revents != 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A reply's last partial segment must not wait for the client's delayed acknowledgement.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<Worker> done;
    {
      std::lock_guard lock(mutex_);
      // A connection accepted while the destructor is running is closed instead of served.
      if (stopping_) {
        ::close(fd);
        return;
      }
      // Join the threads of connections that have ended, so a long test does not pile them up.
      auto ended = std::partition(connections_.begin(), connections_.end(),
                                  [](const Worker& worker) { return !worker.finished->load(); });
      std::move(ended, connections_.end(), std::back_inserter(done));
      connections_.erase(ended, connections_.end());
      open_fds_.push_back(fd);
      // The flag is shared by the thread and its Worker entry, and it is set even when serve
      // throws.
      auto finished = std::make_shared<std::atomic<bool>>(false);
      connections_.push_back({std::thread([this, fd, finished] {
                                try {
                                  serve(fd);
                                } catch (...) {
                                  // A test fixture thread must not end the process; the client
                                  // sees the connection drop.
                                }
                                finished->store(true);
                              }),
                              finished});
    }
    for (auto& worker : done) worker.thread.join();
  }
}

// Keeps serving requests on one connection until the client closes it, a head grows past 64 KiB
// without its blank line, a reply hangs up, or a send fails. Bytes after a head stay in pending
// and start the next request head.
void HttpsServer::serve(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_context_));
  SSL_set_fd(ssl, fd);
  std::string pending;
  if (SSL_accept(ssl) == 1) {
    while (true) {
      std::size_t head_end;
      while ((head_end = pending.find("\r\n\r\n")) == std::string::npos && pending.size() < 65536) {
        char buffer[16384];
        int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
      }
      if (head_end == std::string::npos) break;
      std::string head = pending.substr(0, head_end);
      pending.erase(0, head_end + 4);

      RequestRecord request;
      std::istringstream lines(head);
      std::string line;
      std::getline(lines, line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::istringstream first(line);
      // For "GET /a/b?x=1 HTTP/1.1" this gives the method GET, the target "/a/b?x=1" and the path
      // "/a/b".
      first >> request.method >> request.target;
      request.path = request.target.substr(0, request.target.find('?'));
      while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t colon = line.find(':');
        // Lines without a colon are skipped. Leading spaces and tabs are trimmed from the value;
        // trailing ones are kept.
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        request.headers.emplace_back(line.substr(0, colon), value);
      }
      std::function<void(const RequestRecord&)> observer;
      {
        std::lock_guard lock(mutex_);
        // The request is logged before its reply is chosen, so requests that get a hang-up are
        // logged too.
        log_.push_back(request);
        observer = observer_;
      }
      if (observer) observer(request);
      Reply reply = reply_for(request);
      if (reply.hang_up || !send_reply(ssl, request, reply)) break;
    }
  }
  // SSL_free leaves a descriptor given through SSL_set_fd open. The fd is removed and closed under
  // the lock, so the destructor's shutdown loop cannot reach a reused descriptor number.
  SSL_free(ssl);
  std::lock_guard lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
  if (open_fds_.empty()) connections_ended_.notify_all();
}

Reply HttpsServer::reply_for(const RequestRecord& request) {
  {
    std::lock_guard lock(mutex_);
    auto scripted = scripted_.find(request.path);
    if (scripted != scripted_.end() && !scripted->second.empty()) {
      // A scripted reply is consumed, while a permanent reply is copied and stays in place.
      Reply reply = std::move(scripted->second.front());
      scripted->second.pop_front();
      return reply;
    }
    auto permanent = permanent_.find(request.path);
    if (permanent != permanent_.end()) return permanent->second;
  }
  return file_reply(request);
}

Reply HttpsServer::file_reply(const RequestRecord& request) const {
  std::filesystem::path root;
  {
    std::lock_guard lock(mutex_);
    root = root_;
  }
  std::string relative = request.path.substr(request.path.empty() ? 0 : 1);
  // The leading slash is dropped from the path. An empty root, or ".." anywhere in the path, gives
  // 404 before any file is opened, as do missing files and anything that is not a regular file.
  if (root.empty() || relative.find("..") != std::string::npos) return Reply::status_only(404);
  const std::filesystem::path path = root / relative;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Reply::status_only(404);
  const FileCloser closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Reply::status_only(404);
  const std::uint64_t total = static_cast<std::uint64_t>(info.st_size);

  // Only the bytes the reply carries are read.
  auto body_of = [fd](std::uint64_t first, std::uint64_t count) -> std::optional<std::string> {
    std::string body(count, '\0');
    if (!read_at(fd, first, body)) return std::nullopt;
    return body;
  };
  auto whole = [&]() -> Reply {
    std::optional<std::string> body = body_of(0, total);
    if (!body) return Reply::status_only(404);
    return Reply::status_only(200, std::move(*body));
  };

  std::optional<std::string> range = request.header("range");
  // With no Range header, or a unit other than bytes, the whole file is sent with 200.
  if (!range || !range->starts_with("bytes=")) return whole();
  std::string_view spec = std::string_view(*range).substr(6);
  std::size_t dash = spec.find('-');
  std::optional<std::uint64_t> first =
      dash == std::string_view::npos ? std::nullopt : parse_number(spec.substr(0, dash));
  // A suffix range such as "bytes=-500" has no first number, so the whole file is sent. An
  // unparsable or reversed end does the same.
  if (!first) return whole();
  std::uint64_t last = total == 0 ? 0 : total - 1;
  if (std::string_view tail = spec.substr(dash + 1); !tail.empty()) {
    std::optional<std::uint64_t> end = parse_number(tail);
    if (!end || *end < *first) return whole();
    last = std::min(last, *end);
  }
  if (*first >= total) {
    Reply refused = Reply::status_only(416);
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
    return refused;
  }
  std::optional<std::string> part = body_of(*first, last - *first + 1);
  if (!part) return Reply::status_only(404);
  Reply partial = Reply::status_only(206, std::move(*part));
  partial.headers.emplace_back(
      "Content-Range",
      "bytes " + std::to_string(*first) + "-" + std::to_string(last) + "/" + std::to_string(total));
  return partial;
}

void HttpsServer::wait_for_release() {
  std::unique_lock lock(mutex_);
  // Blocks until release_stalls is called or the destructor sets stopping_.
  released_.wait(lock, [this] { return stalls_released_ || stopping_; });
}

bool HttpsServer::send_reply(void* handle, const RequestRecord& request, const Reply& reply) {
  SSL* ssl = static_cast<SSL*>(handle);
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  // A chunked body goes out as one chunk followed by the terminator; an empty body sends only
  // "0\r\n\r\n". A HEAD request gets the head alone.
  if (reply.chunked) {
    head += "Transfer-Encoding: chunked\r\n\r\n";
    if (!write_all(ssl, head)) return false;
    if (request.method == "HEAD") return true;
    std::ostringstream size;
    size << std::hex << reply.body.size();
    std::string chunk = reply.body.empty() ? "" : size.str() + "\r\n" + reply.body + "\r\n";
    return write_all(ssl, chunk + "0\r\n\r\n");
  }
  // content_length lets the announced length differ from the body that is actually sent.
  std::uint64_t length = reply.content_length.value_or(reply.body.size());
  head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  if (!write_all(ssl, head)) return false;
  if (request.method == "HEAD") return true;

  std::string_view body = reply.body;
  // For example, a 1000-byte body with close_after 400 sends 400 bytes, and the false result makes
  // serve close the connection.
  if (reply.close_after) {
    write_all(ssl, body.substr(0, std::min(*reply.close_after, body.size())));
    return false;
  }
  if (reply.stall_after) {
    std::size_t first = std::min(*reply.stall_after, body.size());
    if (!write_all(ssl, body.substr(0, first))) return false;
    wait_for_release();
    {
      std::lock_guard lock(mutex_);
      // A stall ended by the destructor sends nothing more.
      if (stopping_) return false;
    }
    body.remove_prefix(first);
  }
  if (!write_all(ssl, body)) return false;
  // A body shorter than announced leaves the client waiting for the rest; end the connection.
  return length == reply.body.size();
}

}  // namespace zelku::test
