// The single-instance guard: the first copy of the launcher holds a lock file and listens on a Unix
// socket in a folder of the user's own (the runtime folder when it is private, else the data
// folder); a later copy finds the lock taken, hands its arguments and working folder over the
// socket and ends. Each side checks that the other runs as the same user, and each gives up on a
// peer that does not finish in time.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"
#include "util/error.hpp"

namespace zelku {

struct SecondStart {
  std::vector<std::string> args;
  std::string cwd;
};

// Called on the guard's listener thread for each second start.
using SecondStartHandler = std::function<void(SecondStart)>;

struct GuardDeadlines {
  // A second start's whole exchange with the running copy, from the first connection attempt to
  // its confirmation.
  std::chrono::milliseconds second_start{10'000};
  // How long the running copy waits for one connection's complete message.
  std::chrono::milliseconds message{5'000};
};

class SingleInstanceGuard {
 public:
  // Claims the instance in `folder` (created 0700 when missing; refused unless it belongs to this
  // user and nobody else may write it). Returns the listening guard for the first copy; for a
  // later copy tells the running one about `self` and returns null.
  static Result<std::unique_ptr<SingleInstanceGuard>> acquire(const std::filesystem::path& folder,
                                                              const SecondStart& self,
                                                              SecondStartHandler on_second_start,
                                                              GuardDeadlines deadlines = {});
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

 private:
  SingleInstanceGuard(UniqueFd lock, UniqueFd listener, UniqueFd stop, SecondStartHandler handler,
                      std::chrono::milliseconds message_deadline);
  void serve();

  UniqueFd lock_;
  UniqueFd listener_;
  UniqueFd stop_;  // an eventfd: readable once the guard is being destroyed
  SecondStartHandler handler_;
  std::chrono::milliseconds message_deadline_;
  std::thread thread_;
};

// $XDG_RUNTIME_DIR when it is an absolute path to a folder that belongs to this user and that
// nobody else may write; nothing otherwise (the guard then lives in the data folder).
std::optional<std::filesystem::path> private_runtime_folder();

// The message a second start sends, and its reading (nothing for a malformed message).
std::string encode_second_start(const SecondStart& start);
std::optional<SecondStart> decode_second_start(std::string_view message);

}  // namespace zelku
