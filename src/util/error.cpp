#include "util/error.hpp"

#include <cerrno>
#include <cstring>

namespace zelku {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not be the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

LauncherError LauncherError::os(int code) { return LauncherError(os_error_text(code)); }

LauncherError LauncherError::last_os() { return os(errno); }

std::string LauncherError::render() const {
  std::string text = sentence_;
  for (const LauncherError* cause = cause_.get(); cause != nullptr; cause = cause->cause_.get()) {
    text += ": ";
    text += cause->sentence_;
  }
  return text;
}

}  // namespace zelku
