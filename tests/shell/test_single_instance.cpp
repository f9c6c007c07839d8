// The single-instance guard with real sockets, real lock files and, where another user is needed
// (as root), real child processes running as "nobody".
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/messages.hpp"
#include "shell/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using GuardResult = zelku::Result<std::unique_ptr<zelku::SingleInstanceGuard>>;

// An upper bound for anything the tests wait for; reaching it fails the test.
constexpr auto PATIENCE = 60s;
// Used as both the uid and the gid of the other user in the root-only tests, through become_nobody
// and chown.
constexpr uid_t NOBODY = 65534;
// These are the names of the files the guard keeps in its folder. The tests reach them directly to
// connect, to check that the socket exists, or to create and hold the lock themselves.
constexpr const char* SOCKET_NAME = "games.myrrowzelku.launcher.sock";
constexpr const char* LOCK_NAME = "games.myrrowzelku.launcher.lock";

sockaddr_un address_of(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies the path into sun_path without a length check, so callers must pass a path shorter than
  // sun_path.
  std::strcpy(address.sun_path, path.c_str());
  return address;
}

// Returns a connected stream socket, or -1 when connect fails, in which case the socket is closed
// first.
int connect_to(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = address_of(path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Runs `acquire` on a thread of its own. If it has not returned within PATIENCE the test fails,
// `unblock` lets it end, and its result is still returned.
GuardResult acquire_within(std::function<GuardResult()> acquire, std::function<void()> unblock) {
  // launch::async forces a separate thread, so wait_for below measures real time instead of
  // finding a deferred call.
  std::future<GuardResult> outcome = std::async(std::launch::async, std::move(acquire));
  if (outcome.wait_for(PATIENCE) != std::future_status::ready) {
    ADD_FAILURE() << "the second start was still waiting for the running copy after "
                  << PATIENCE.count() << " s";
    unblock();
  }
  // get() still blocks until acquire returns, so unblock has to make it return, or the test stays
  // here.
  return outcome.get();
}

// A child process that runs `body` (system calls only: the parent has threads) and ends with its
// result as exit status.
class Child {
 public:
  // Forks at construction. The child runs body and leaves through _exit, so it skips the exit
  // handlers and destructors copied from the test process.
  explicit Child(const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ == 0) ::_exit(body());
  }
  // A child never reaped through wait is killed and reaped here, so it neither outlives the test
  // nor stays a zombie.
  ~Child() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or nothing when the child has not ended within PATIENCE.
  std::optional<int> wait() {
    auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // Polls with WNOHANG every 10 ms instead of blocking, so the deadline can end the wait. A
      // child ended by a signal reports 128 plus the signal number, e.g. 137 for SIGKILL, which
      // keeps it apart from the small codes the bodies return.
      if (::waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else
        std::this_thread::sleep_for(10ms);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  // Set once the child has been reaped; while it is empty, the destructor still has to kill the
  // child.
  std::optional<int> status_;
};

bool become_nobody() {
  // Groups are dropped and the gid is set before the uid, because once the uid is no longer root
  // the process may no longer change them.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(NOBODY, NOBODY, NOBODY) == 0 &&
         ::setresuid(NOBODY, NOBODY, NOBODY) == 0;
}

// Reads one byte from `fd` within PATIENCE; false when none came.
bool await_byte(int fd) {
  pollfd entry{fd, POLLIN, 0};
  char byte = 0;
  // PATIENCE / 1ms gives a 60000 ms poll timeout. A hangup without data makes read return 0, which
  // yields false.
  return ::poll(&entry, 1, static_cast<int>(PATIENCE / 1ms)) == 1 && ::read(fd, &byte, 1) == 1;
}

// Collects the second starts the guard hands to record()'s handler and lets tests wait for them;
// dir is a fresh temporary folder for each test.
class SingleInstanceTest : public ::testing::Test {
 protected:
  zelku::SecondStartHandler record() {
    // Pushes under the mutex and notifies, so arrived() sees each start whichever thread the guard
    // calls the handler on.
    return [this](zelku::SecondStart start) {
      std::lock_guard lock(mutex);
      starts.push_back(std::move(start));
      changed.notify_all();
    };
  }
  // Whether `count` second starts have reached the running copy within PATIENCE.
  ::testing::AssertionResult arrived(std::size_t count) {
    std::unique_lock lock(mutex);
    // Waits for at least count starts, not exactly count; tests that need exactly one also check
    // starts.size() afterwards.
    if (changed.wait_for(lock, PATIENCE, [&] { return starts.size() >= count; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "waited " << PATIENCE.count() << " s for " << count
           << " second start(s) to reach the running copy; saw " << starts.size();
  }
  GuardResult acquire(const fs::path& folder, std::vector<std::string> args,
                      zelku::GuardDeadlines deadlines = {}) {
    // Every start made through this helper claims "/" as its working directory and uses the
    // default deadlines unless the test passes its own.
    return zelku::SingleInstanceGuard::acquire(folder, {std::move(args), "/"}, record(), deadlines);
  }

  zelku::test::TempDir dir;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<zelku::SecondStart> starts;
};

TEST_F(SingleInstanceTest, SecondStartTellsTheFirstAndGetsNoGuard) {
  auto first = acquire(dir.path(), {"launcher"});
  ASSERT_TRUE(first);
  ASSERT_NE(*first, nullptr);

  // Success holding nullptr means the start was handed to the running copy instead of becoming
  // one; its args and cwd must arrive unchanged.
  auto second = zelku::SingleInstanceGuard::acquire(
      dir.path(), {{"launcher", "--flag", "zelku://x"}, "/home/someone"}, record());
  ASSERT_TRUE(second) << second.error().render();
  EXPECT_EQ(*second, nullptr);
  ASSERT_TRUE(arrived(1));
  EXPECT_EQ(starts[0].args, (std::vector<std::string>{"launcher", "--flag", "zelku://x"}));
  EXPECT_EQ(starts[0].cwd, "/home/someone");

  // Once the first copy ends, the next start becomes the running copy, despite the old socket.
  first->reset();
  auto third = acquire(dir.path(), {"launcher"});
  ASSERT_TRUE(third);
  EXPECT_NE(*third, nullptr);
}

TEST_F(SingleInstanceTest, CreatesItsFolderWithMissingParents) {
  auto guard = acquire(dir / "a" / "b", {"launcher"});
  ASSERT_TRUE(guard) << guard.error().render();
  EXPECT_NE(*guard, nullptr);
  // Masking with perms::all keeps only the mode bits, and they must be exactly owner read, write
  // and execute.
  EXPECT_EQ(fs::status(dir / "a" / "b").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SingleInstanceTest, WorksInAFolderWhosePathNoSocketAddressHolds) {
  // Two 120-character parts make a path longer than sun_path holds. The socket must still be
  // created at that path, and the second start must still reach it.
  fs::path deep = dir / std::string(120, 'a') / std::string(120, 'b');
  ASSERT_GT(deep.native().size(), 240u);
  auto first = acquire(deep, {"launcher"});
  ASSERT_TRUE(first) << first.error().render();
  ASSERT_NE(*first, nullptr);
  auto second = acquire(deep, {"second"});
  ASSERT_TRUE(second) << second.error().render();
  EXPECT_EQ(*second, nullptr);
  ASSERT_TRUE(arrived(1));
  EXPECT_EQ(starts[0].args, std::vector<std::string>{"second"});
  EXPECT_TRUE(fs::is_socket(deep / SOCKET_NAME));
}

TEST_F(SingleInstanceTest, MalformedMessagesAreIgnoredAndTheGuardKeepsServing) {
  auto first = acquire(dir.path(), {"launcher"});
  ASSERT_TRUE(first);
  // The junk is: empty input, cut-off JSON, args of the wrong type, and a message with no cwd.
  for (const char* junk : {"", "{", R"({"args":"x","cwd":"/"})", R"({"args":[]})"}) {
    int fd = connect_to(dir / SOCKET_NAME);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, junk, std::strlen(junk)), static_cast<ssize_t>(std::strlen(junk)));
    ::shutdown(fd, SHUT_WR);
    char reply[4];
    EXPECT_EQ(::read(fd, reply, sizeof reply), 0) << junk;  // closed without an answer
    ::close(fd);
  }
  auto second = acquire(dir.path(), {"again"});
  ASSERT_TRUE(second);
  ASSERT_TRUE(arrived(1));
  // The count must be exactly one, so none of the junk connections produced a second start.
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args, std::vector<std::string>{"again"});
}

TEST_F(SingleInstanceTest, FrozenRunningCopyEndsTheSecondStartWithAnError) {
  // What a stopped first copy leaves: its lock held, its socket listening, nobody accepting.
  int lock = ::open((dir / LOCK_NAME).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = address_of(dir / SOCKET_NAME);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  // The 500 ms second_start deadline is what must end this wait; PATIENCE is only the backstop.
  GuardResult second =
      acquire_within([&] { return acquire(dir.path(), {"second"}, {.second_start = 500ms}); },
                     // Closing the listener resets the connections waiting in its queue.
                     [&] { ::close(std::exchange(listener, -1)); });
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().render(), zelku::kRunningCopyDidNotAnswer);
  // Closes the listener only if unblock did not already do so; std::exchange leaves -1 in that
  // case.
  if (listener >= 0) ::close(listener);
  ::close(lock);
}

TEST_F(SingleInstanceTest, ASlowPeerHoldsUpNeitherASecondStartNorTheGuard) {
  // The 2 s message deadline limits how long the guard lets one connection keep sending without
  // finishing.
  auto first = acquire(dir.path(), {"launcher"}, {.message = 2s});
  ASSERT_TRUE(first);

  // One byte at a time, never ending its message.
  int slow = connect_to(dir / SOCKET_NAME);
  ASSERT_GE(slow, 0);
  // Set when a send fails, which is how the thread learns the guard has closed the slow
  // connection. MSG_NOSIGNAL turns that failure into an error return instead of SIGPIPE.
  std::atomic<bool> cut_off = false;
  std::jthread trickle([&](std::stop_token stop) {
    while (!stop.stop_requested() && !cut_off) {
      if (::send(slow, "{", 1, MSG_NOSIGNAL) != 1) cut_off = true;
      std::this_thread::sleep_for(100ms);
    }
  });

  // The second start must get through while the slow peer is still connected, so one unfinished
  // connection may not hold up the others.
  GuardResult second = acquire_within([&] { return acquire(dir.path(), {"second"}); },
                                      [&] { trickle.request_stop(); });
  ASSERT_TRUE(second) << second.error().render();
  EXPECT_EQ(*second, nullptr);
  ASSERT_TRUE(arrived(1));

  // The guard ends the slow peer's connection once its time is up.
  auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (!cut_off && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(cut_off) << "the slow peer was still connected after " << PATIENCE.count() << " s";
  trickle.request_stop();
  trickle.join();
  ::close(slow);
  // None of the slow peer's bytes ever became a second start.
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(SingleInstanceTest, RefusesAFolderThatOthersMayWriteOrThatIsNotTheUsers) {
  struct Case {
    const char* name;
    fs::perms mode;
    bool other_owner;
  };
  // The folders are world-writable with the sticky bit, group-writable, and owned by another user.
  // Only root can chown, so the last case is skipped for other users.
  const Case cases[] = {
      {"shared", fs::perms::all | fs::perms::sticky_bit, false},
      {"group-writable", fs::perms::owner_all | fs::perms::group_all, false},
      {"other-users", fs::perms::owner_all, true},
  };
  for (const Case& c : cases) {
    if (c.other_owner && ::geteuid() != 0) continue;  // only root can give a folder away
    fs::path folder = dir / c.name;
    fs::create_directory(folder);
    fs::permissions(folder, c.mode);
    if (c.other_owner) {
      ASSERT_EQ(::chown(folder.c_str(), NOBODY, NOBODY), 0);
    }
    auto guard = acquire(folder, {"launcher"});
    ASSERT_FALSE(guard) << c.name;
    EXPECT_EQ(guard.error().render(), "The single-instance folder " + folder.string() +
                                          " must belong to this user and be writable by nobody "
                                          "else.");
    // The folder must be refused before any lock file is created in it.
    EXPECT_FALSE(fs::exists(folder / LOCK_NAME)) << c.name;
  }
}

TEST_F(SingleInstanceTest, RuntimeFolderIsUsedOnlyWhenItIsTheUsersAndPrivate) {
  // The variable is saved here and put back at the end, so later tests see the caller's
  // environment.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  auto make = [&](const char* name, fs::perms mode) {
    fs::create_directory(dir / name);
    fs::permissions(dir / name, mode);
    return (dir / name).string();
  };
  struct Case {
    std::optional<std::string> value;
    bool used;
  };
  // The cases are: unset, relative, missing, world-writable, group-writable, private, and private
  // but readable by others. Only write access for others rules a folder out; read access does not.
  // A plain file and, as root, a folder owned by nobody are added below.
  std::vector<Case> cases = {
      {std::nullopt, false},
      {"relative/runtime", false},
      {(dir / "missing").string(), false},
      {make("shared", fs::perms::all | fs::perms::sticky_bit), false},
      {make("group-writable", fs::perms::owner_all | fs::perms::group_write), false},
      {make("private", fs::perms::owner_all), true},
      {make("readable", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read),
       true},
  };
  {
    std::ofstream(dir / "file") << "x";
    cases.push_back({(dir / "file").string(), false});
  }
  if (::geteuid() == 0) {
    std::string other = make("other-users", fs::perms::owner_all);
    ASSERT_EQ(::chown(other.c_str(), NOBODY, NOBODY), 0);
    cases.push_back({other, false});
  }
  for (const Case& c : cases) {
    if (c.value)
      ::setenv("XDG_RUNTIME_DIR", c.value->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    std::optional<fs::path> used = zelku::private_runtime_folder();
    EXPECT_EQ(used.has_value(), c.used) << c.value.value_or("<unset>");
    if (used && c.value) {
      // When a folder is used, it is the variable's own value.
      EXPECT_EQ(*used, fs::path(*c.value));
    }
  }
  if (restore)
    ::setenv("XDG_RUNTIME_DIR", restore->c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

// Another user cannot take a second start's arguments, even where it could listen on the socket.
TEST_F(SingleInstanceTest, ListenerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const std::string lock_path = (dir / LOCK_NAME).string();
  const sockaddr_un address = address_of(dir / SOCKET_NAME);
  // Holds the lock and the socket as root, listens as nobody and confirms whatever arrives.
  Child listener([&] {
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Takes the lock and binds while still root, then becomes nobody before listen, so the process
    // that listens and answers runs as nobody.
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0 || fd < 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !become_nobody() || ::listen(fd, 4) != 0)
      return 1;
    // Tells the parent the listener is up; exit codes 1 and 2 show which step failed.
    if (::write(ready[1], "r", 1) != 1) return 2;
    for (;;) {
      int peer = ::accept(fd, nullptr, nullptr);
      if (peer < 0) return 3;
      char buffer[4096];
      // Reads until the sender shuts down its write side, then sends two bytes back to any sender.
      while (::read(peer, buffer, sizeof buffer) > 0) {
      }
      (void)::send(peer, "ok", 2, MSG_NOSIGNAL);
      ::close(peer);
    }
  });
  ::close(ready[1]);
  // The parent closed its write end first, so a child that dies early gives end of file here
  // instead of a wait of PATIENCE.
  ASSERT_TRUE(await_byte(ready[0])) << "the other user's listener did not start";
  ::close(ready[0]);

  GuardResult second = acquire_within([&] { return acquire(dir.path(), {"second"}); }, [] {});
  ASSERT_FALSE(second) << "the second start was handed to another user's listener";
  EXPECT_EQ(second.error().render(), zelku::kListenerOfAnotherUser);
}

TEST_F(SingleInstanceTest, SecondStartOfAnotherUserIsNotAnswered) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // A folder others may enter, and a socket file others may use: only the credentials are left.
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  auto first = acquire(dir.path(), {"launcher"});
  ASSERT_TRUE(first) << first.error().render();
  // Opening every permission bit on the socket lets nobody connect, which leaves the peer's
  // credentials as the only barrier.
  fs::permissions(dir / SOCKET_NAME, fs::perms::all);

  const sockaddr_un address = address_of(dir / SOCKET_NAME);
  // Encoded before the fork, so the child makes only system calls.
  const std::string message = zelku::encode_second_start({{"intruder"}, "/"});
  // Exits 0 when the guard closed the connection without an answer.
  Child intruder([&] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || !become_nobody() ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      return 10;
    (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char reply[4];
    ssize_t got = ::read(fd, reply, sizeof reply);
    // Exits 11 when the guard sent bytes back, and 10 when the child could not even connect.
    return got <= 0 ? 0 : 11;
  });
  EXPECT_EQ(intruder.wait(), 0);

  auto second = acquire(dir.path(), {"same user"});
  ASSERT_TRUE(second) << second.error().render();
  ASSERT_TRUE(arrived(1));
  // Only the same user's start was recorded; the intruder's never was.
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args, std::vector<std::string>{"same user"});
}

TEST(SingleInstanceMessage, RoundTripsAndRefusesOtherShapes) {
  zelku::SecondStart start{{"a", "b \"c\""}, "/tmp/x"};
  auto decoded = zelku::decode_second_start(zelku::encode_second_start(start));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->args, start.args);
  EXPECT_EQ(decoded->cwd, start.cwd);
  // A member beyond args and cwd makes the whole message refused.
  EXPECT_FALSE(zelku::decode_second_start(R"({"args":[],"cwd":"/","more":1})"));
}

}  // namespace
