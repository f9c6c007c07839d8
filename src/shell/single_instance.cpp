#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "util/json_reader.hpp"
#include "util/json_writer.hpp"

namespace zelku {

namespace {

constexpr std::string_view SOCKET_NAME = "games.myrrowzelku.launcher.sock";
constexpr std::string_view LOCK_NAME = "games.myrrowzelku.launcher.lock";
constexpr std::size_t MAX_MESSAGE = 64 * 1024;
constexpr std::string_view ACK = "ok";
// How long a second start keeps trying while the first copy is between taking its lock and
// listening.
constexpr int CONNECT_ATTEMPTS = 100;
constexpr auto CONNECT_RETRY = std::chrono::milliseconds(50);

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof(address.sun_path))
    return LauncherError("The single-instance socket path is too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

Result<UniqueFd> unix_socket() {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return LauncherError::last_os();
  return fd;
}

Status write_all_to(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return LauncherError::last_os();
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

// Reads until the peer ends its side, up to `limit` bytes (one more marks an overlong message).
std::string read_until_end(int fd, std::size_t limit) {
  std::string out;
  char buffer[4096];
  while (out.size() <= limit) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

Status tell_running_copy(const std::filesystem::path& socket_path, const SecondStart& self) {
  Result<sockaddr_un> address = socket_address(socket_path);
  if (!address) return address.error();
  LauncherError last("The running launcher did not answer.");
  for (int attempt = 0; attempt < CONNECT_ATTEMPTS; ++attempt) {
    Result<UniqueFd> fd = unix_socket();
    if (!fd) return fd.error();
    if (::connect(fd->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      last = LauncherError::last_os();
      std::this_thread::sleep_for(CONNECT_RETRY);
      continue;
    }
    if (Status sent = write_all_to(fd->get(), encode_second_start(self)); !sent) return sent;
    ::shutdown(fd->get(), SHUT_WR);
    if (read_until_end(fd->get(), ACK.size()) != ACK)
      return LauncherError("The running launcher did not confirm the second start.");
    return {};
  }
  return last.wrap("Could not reach the running launcher");
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::getuid();
}

}  // namespace

std::filesystem::path instance_folder(const std::filesystem::path& fallback) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  return fallback;
}

std::string encode_second_start(const SecondStart& start) {
  json::Writer writer;
  writer.begin_object().key("args").begin_array();
  for (const std::string& arg : start.args) writer.string(json::to_valid_utf8(arg));
  writer.end_array().key("cwd").string(json::to_valid_utf8(start.cwd)).end_object();
  return std::move(writer).text();
}

std::optional<SecondStart> decode_second_start(std::string_view message) {
  Result<json::Value> document = json::parse(message);
  if (!document) return std::nullopt;
  constexpr std::string_view fields[] = {"args", "cwd"};
  SecondStart start;
  Status read = json::read_record(*document, {"SecondStart", fields},
                                  [&](std::size_t index, const json::Value* value) -> Status {
                                    if (index == 0) {
                                      Result<std::vector<std::string>> args =
                                          json::read_string_list(*value);
                                      if (!args) return args.error();
                                      start.args = std::move(*args);
                                      return {};
                                    }
                                    Result<std::string> cwd = json::read_string(*value);
                                    if (!cwd) return cwd.error();
                                    start.cwd = std::move(*cwd);
                                    return {};
                                  });
  if (!read) return std::nullopt;
  return start;
}

Result<std::unique_ptr<SingleInstanceGuard>> SingleInstanceGuard::acquire(
    const std::filesystem::path& folder, const SecondStart& self,
    SecondStartHandler on_second_start) {
  // The fallback folder (the data folder) may not exist yet on a first start.
  std::error_code parents_error;
  std::filesystem::create_directories(folder.parent_path(), parents_error);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return LauncherError::last_os().wrap("Could not create " + folder.string());
  std::filesystem::path lock_path = folder / LOCK_NAME;
  std::filesystem::path socket_path = folder / SOCKET_NAME;

  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return LauncherError::last_os().wrap("Could not open " + lock_path.string());
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return LauncherError::last_os();
    if (Status told = tell_running_copy(socket_path, self); !told) return told.error();
    return std::unique_ptr<SingleInstanceGuard>();
  }

  // The lock is ours, so a socket file left here belongs to a copy that has ended.
  ::unlink(socket_path.c_str());
  Result<sockaddr_un> address = socket_address(socket_path);
  if (!address) return address.error();
  Result<UniqueFd> listener = unix_socket();
  if (!listener) return listener.error();
  if (::bind(listener->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(listener->get(), 8) != 0)
    return LauncherError::last_os().wrap("Could not listen on " + socket_path.string());
  ::chmod(socket_path.c_str(), 0600);
  return std::unique_ptr<SingleInstanceGuard>(
      new SingleInstanceGuard(std::move(lock), std::move(*listener), std::move(on_second_start)));
}

SingleInstanceGuard::SingleInstanceGuard(UniqueFd lock, UniqueFd listener,
                                         SecondStartHandler handler)
    : lock_(std::move(lock)), listener_(std::move(listener)), handler_(std::move(handler)) {
  thread_ = std::thread([this] { serve(); });
}

SingleInstanceGuard::~SingleInstanceGuard() {
  // Wakes the blocked accept; the listener then ends.
  ::shutdown(listener_.get(), SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
}

void SingleInstanceGuard::serve() {
  for (;;) {
    int accepted = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    answer(UniqueFd(accepted));
  }
}

void SingleInstanceGuard::answer(UniqueFd connection) {
  if (!same_user(connection.get())) return;
  // A peer that never finishes its message must not hold up the next one.
  timeval limit{2, 0};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string message = read_until_end(connection.get(), MAX_MESSAGE);
  if (message.size() > MAX_MESSAGE) return;
  std::optional<SecondStart> start = decode_second_start(message);
  if (!start) return;
  (void)write_all_to(connection.get(), ACK);
  try {
    handler_(std::move(*start));
  } catch (...) {
    // The guard's thread outlives any one handler call.
  }
}

}  // namespace zelku
