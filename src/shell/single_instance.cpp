#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "shell/messages.hpp"
#include "util/json_reader.hpp"
#include "util/json_writer.hpp"
#include "util/sentence.hpp"

namespace zelku {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view SOCKET_NAME = "games.myrrowzelku.launcher.sock";
constexpr std::string_view LOCK_NAME = "games.myrrowzelku.launcher.lock";
constexpr std::size_t MAX_MESSAGE = 64 * 1024;
constexpr std::string_view ACK = "ok";
// While the running copy is between taking its lock and listening, connections are refused.
constexpr auto CONNECT_RETRY = std::chrono::milliseconds(50);
// Second starts being read at once; a further one pushes out the oldest.
constexpr std::size_t MAX_PENDING = 16;
constexpr int BACKLOG = 16;

constexpr json::TreeField<SecondStart> SECOND_START_FIELDS[] = {
    json::field<&SecondStart::args>("args"),
    json::field<&SecondStart::cwd>("cwd"),
};

// Nobody but this user may add, remove or replace entries in the folder: the lock file and the
// socket in it are then this user's own.
bool is_private_folder(const struct stat& status) {
  return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Result<UniqueFd> open_private_folder(const std::filesystem::path& folder) {
  // The data folder may not exist yet on a first start.
  std::error_code parents_error;
  std::filesystem::create_directories(folder.parent_path(), parents_error);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return LauncherError::last_os().wrap(fill_in(kCouldNotCreateInstanceFolder, {folder.string()}));
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd)
    return LauncherError::last_os().wrap(fill_in(kCouldNotOpenInstanceFile, {folder.string()}));
  // Checked on the opened folder, which is the one every later step uses.
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0)
    return LauncherError::last_os().wrap(fill_in(kCouldNotOpenInstanceFile, {folder.string()}));
  if (!is_private_folder(status))
    return LauncherError(fill_in(kInstanceFolderNotPrivate, {folder.string()}));
  return fd;
}

// A socket address holds at most 107 bytes of path, and the folder's path may be far longer (a
// data folder deep in a home folder). The socket is therefore named through the opened folder:
// "/proc/self/fd/<fd>/<name>" reaches the folder by this process's descriptor whatever its path
// and always fits. The socket file still lives in the private folder itself, so the folder keeps
// other users away from it exactly as a full path would. An abstract socket name would need no
// folder, but any local user could bind that name first or connect to it.
sockaddr_un socket_address_in(int folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + std::string(SOCKET_NAME);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Connections carry the credentials of the process that made them (the listener's: of the call to
// listen).
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
}

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
}

// Whether `fd` became ready for `events` (or failed, which the next call reports) in time.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, milliseconds_until(deadline));
    if (ready > 0) return true;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && Clock::now() < deadline) continue;
    return false;
  }
}

// ---- the second start's side -------------------------------------------------------------------

Result<UniqueFd> connect_before(int folder, Clock::time_point deadline) {
  sockaddr_un address = socket_address_in(folder);
  for (;;) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return LauncherError::last_os();
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      return fd;
    // No socket yet, nobody listening yet, or a full queue: the running copy may still answer.
    if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR)
      return LauncherError::last_os().wrap(std::string(kCouldNotReachRunningCopy));
    if (Clock::now() + CONNECT_RETRY >= deadline)
      return LauncherError(std::string(kRunningCopyDidNotAnswer));
    std::this_thread::sleep_for(CONNECT_RETRY);
  }
}

Status send_before(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno == EAGAIN) {
      if (!wait_ready(fd, POLLOUT, deadline))
        return LauncherError(std::string(kRunningCopyDidNotAnswer));
    } else if (!(sent < 0 && errno == EINTR)) {
      return LauncherError::last_os().wrap(std::string(kCouldNotReachRunningCopy));
    }
  }
  return {};
}

// Reads until the peer ends its side, up to `limit` bytes (one more marks an overlong answer);
// nothing when the deadline comes first.
std::optional<std::string> receive_before(int fd, std::size_t limit, Clock::time_point deadline) {
  std::string out;
  char buffer[256];
  while (out.size() <= limit) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno == EAGAIN) {
      if (!wait_ready(fd, POLLIN, deadline)) return std::nullopt;
    } else if (errno != EINTR) {
      break;
    }
  }
  return out;
}

Status tell_running_copy(int folder, const SecondStart& self, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  Result<UniqueFd> fd = connect_before(folder, deadline);
  if (!fd) return fd.error();
  if (!peer_is_this_user(fd->get())) return LauncherError(std::string(kListenerOfAnotherUser));
  if (Status sent = send_before(fd->get(), encode_second_start(self), deadline); !sent) return sent;
  ::shutdown(fd->get(), SHUT_WR);
  std::optional<std::string> answer = receive_before(fd->get(), ACK.size(), deadline);
  if (!answer) return LauncherError(std::string(kRunningCopyDidNotAnswer));
  if (*answer != ACK) return LauncherError(std::string(kRunningCopyNotConfirmed));
  return {};
}

// ---- the running copy's side -------------------------------------------------------------------

Result<UniqueFd> listen_in(int folder, const std::filesystem::path& shown) {
  // The lock is ours, so a socket file left here belongs to a copy that has ended.
  ::unlinkat(folder, std::string(SOCKET_NAME).c_str(), 0);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return LauncherError::last_os();
  sockaddr_un address = socket_address_in(folder);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::fchmodat(folder, std::string(SOCKET_NAME).c_str(), 0600, 0) != 0 ||
      ::listen(fd.get(), BACKLOG) != 0)
    return LauncherError::last_os().wrap(
        fill_in(kCouldNotListenOn, {(shown / SOCKET_NAME).string()}));
  return fd;
}

// One second start being read.
struct Pending {
  UniqueFd connection;
  std::string message;
  Clock::time_point deadline;
};

enum class Progress { waiting, complete, failed };

// Takes what has arrived; complete once the peer has ended its side.
Progress receive_available(Pending& pending) {
  char buffer[4096];
  for (;;) {
    ssize_t got = ::recv(pending.connection.get(), buffer, sizeof buffer, 0);
    if (got == 0) return Progress::complete;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN ? Progress::waiting : Progress::failed;
    }
    pending.message.append(buffer, static_cast<std::size_t>(got));
    if (pending.message.size() > MAX_MESSAGE) return Progress::failed;
  }
}

}  // namespace

std::optional<std::filesystem::path> private_runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
  struct stat status {};
  if (::stat(runtime, &status) != 0 || !is_private_folder(status)) return std::nullopt;
  return std::filesystem::path(runtime);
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
  Result<SecondStart> start = json::read_fields(*document, "SecondStart", SECOND_START_FIELDS);
  if (!start) return std::nullopt;
  return std::move(*start);
}

Result<std::unique_ptr<SingleInstanceGuard>> SingleInstanceGuard::acquire(
    const std::filesystem::path& folder, const SecondStart& self,
    SecondStartHandler on_second_start, GuardDeadlines deadlines) {
  Result<UniqueFd> opened = open_private_folder(folder);
  if (!opened) return opened.error();
  const int dir = opened->get();
  std::filesystem::path lock_path = folder / LOCK_NAME;
  UniqueFd lock(::openat(dir, std::string(LOCK_NAME).c_str(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock)
    return LauncherError::last_os().wrap(fill_in(kCouldNotOpenInstanceFile, {lock_path.string()}));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return LauncherError::last_os();
    if (Status told = tell_running_copy(dir, self, deadlines.second_start); !told)
      return told.error();
    return std::unique_ptr<SingleInstanceGuard>();
  }

  Result<UniqueFd> listener = listen_in(dir, folder);
  if (!listener) return listener.error();
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  if (!stop) return LauncherError::last_os();
  return std::unique_ptr<SingleInstanceGuard>(
      new SingleInstanceGuard(std::move(lock), std::move(*listener), std::move(stop),
                              std::move(on_second_start), deadlines.message));
}

SingleInstanceGuard::SingleInstanceGuard(UniqueFd lock, UniqueFd listener, UniqueFd stop,
                                         SecondStartHandler handler,
                                         std::chrono::milliseconds message_deadline)
    : lock_(std::move(lock)),
      listener_(std::move(listener)),
      stop_(std::move(stop)),
      handler_(std::move(handler)),
      message_deadline_(message_deadline) {
  thread_ = std::thread([this] { serve(); });
}

SingleInstanceGuard::~SingleInstanceGuard() {
  const std::uint64_t one = 1;
  // Fails only when the counter would overflow, and then the thread has been woken already.
  [[maybe_unused]] ssize_t woken = ::write(stop_.get(), &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

// Reads every second start at the same time, each within its own deadline, so a peer that sends
// slowly or not at all never holds up the next one.
void SingleInstanceGuard::serve() {
  std::deque<Pending> pending;  // in order of arrival, so also of deadline
  std::vector<pollfd> watched;
  for (;;) {
    watched.assign({{stop_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}});
    for (const Pending& p : pending) watched.push_back({p.connection.get(), POLLIN, 0});
    int timeout = pending.empty() ? -1 : milliseconds_until(pending.front().deadline);
    if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) return;
    if (watched[0].revents != 0) return;

    std::vector<SecondStart> arrived;
    const Clock::time_point now = Clock::now();
    std::deque<Pending> still;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      Pending& p = pending[i];
      Progress progress = watched[i + 2].revents != 0 ? receive_available(p) : Progress::waiting;
      if (progress == Progress::complete) {
        if (std::optional<SecondStart> start = decode_second_start(p.message)) {
          (void)::send(p.connection.get(), ACK.data(), ACK.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          arrived.push_back(std::move(*start));
        }
      } else if (progress == Progress::waiting && now < p.deadline) {
        still.push_back(std::move(p));
      }
    }
    pending = std::move(still);

    for (;;) {
      UniqueFd connection(
          ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!connection) break;
      if (!peer_is_this_user(connection.get())) continue;
      if (pending.size() == MAX_PENDING) pending.pop_front();
      pending.push_back({std::move(connection), {}, Clock::now() + message_deadline_});
    }

    for (SecondStart& start : arrived) {
      try {
        handler_(std::move(start));
      } catch (...) {
        // The guard's thread outlives any one handler call.
      }
    }
  }
}

}  // namespace zelku
