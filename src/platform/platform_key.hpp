// The PlatformKey of this build: operating system and processor architecture joined by "-", taken
// from the compiler's target, so the key is a value and never spelled out in logic.
#pragma once

#include <string>
#include <string_view>

namespace zelku {

#if defined(__linux__)
inline constexpr std::string_view BUILD_OS = "linux";
#else
#error "The launcher is built for Linux only"
#endif

#if defined(__x86_64__)
inline constexpr std::string_view BUILD_ARCH = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view BUILD_ARCH = "aarch64";
#else
#error "Unsupported processor architecture"
#endif

inline std::string build_platform_key() {
  std::string key(BUILD_OS);
  key += '-';
  key += BUILD_ARCH;
  return key;
}

}  // namespace zelku
