// What every benchmark here shares: wall time, and starting a measurement with a cold page cache.
#pragma once

#include <unistd.h>

#include <chrono>
#include <fstream>

namespace zelku::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Needs root; without it every figure is for a warm page cache, which the summaries say.
inline bool g_cache_dropped = true;

inline void drop_page_cache() {
  sync();
  std::ofstream control("/proc/sys/vm/drop_caches");
  control << "3";
  control.flush();
  if (!control) g_cache_dropped = false;
}

}  // namespace zelku::bench
