// The single-instance guard: the first copy of the launcher holds a lock file and listens on a Unix
// socket in the user's runtime folder; a later copy finds the lock taken, hands its arguments and
// working folder over the socket and ends. Only peers of the same user are answered.
#pragma once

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

class SingleInstanceGuard {
 public:
  // Claims the instance in `folder` (created 0700 when missing). Returns the listening guard for
  // the first copy; for a later copy tells the running one about `self` and returns null.
  static Result<std::unique_ptr<SingleInstanceGuard>> acquire(const std::filesystem::path& folder,
                                                              const SecondStart& self,
                                                              SecondStartHandler on_second_start);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

 private:
  SingleInstanceGuard(UniqueFd lock, UniqueFd listener, SecondStartHandler handler);
  void serve();
  void answer(UniqueFd connection);

  UniqueFd lock_;
  UniqueFd listener_;
  SecondStartHandler handler_;
  std::thread thread_;
};

// Where the guard lives: $XDG_RUNTIME_DIR when it is an absolute path, else `fallback` (a folder
// of the user's own, such as the data folder).
std::filesystem::path instance_folder(const std::filesystem::path& fallback);

// The message a second start sends, and its reading (nothing for a malformed message).
std::string encode_second_start(const SecondStart& start);
std::optional<SecondStart> decode_second_start(std::string_view message);

}  // namespace zelku
