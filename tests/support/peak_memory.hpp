// The memory a piece of work costs, measured in a child process so that nothing the test process
// allocated before or frees after blurs the figure.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace zelku::test {

// Runs `work` in a forked child and gives the growth of the child's peak resident memory over
// what it held when `work` began, in bytes. The child's address space is capped at `limit` bytes
// beyond its start, so runaway work fails instead of exhausting the machine. Nothing when the
// child failed: `work` gave false, threw (an allocation refused by the cap, for one) or crashed.
// The parent must not run other threads that hold locks the child would need.
std::optional<std::size_t> peak_memory_growth(const std::function<bool()>& work, std::size_t limit);

// Whether freed memory is held back by a sanitizer, making peak figures meaningless.
bool memory_figures_are_distorted();

}  // namespace zelku::test
