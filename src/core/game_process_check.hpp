// Whether a game program from the library is running: any process (other than the launcher) whose
// executable lies inside the library's versions folder, every installed version counting.
#pragma once

#include <filesystem>

namespace zelku {

// Never fails: anything that cannot be examined counts as not running. Both sides are compared
// canonically, so links in the library path do not matter; a process whose executable was deleted
// does not count.
bool is_game_running(const std::filesystem::path& root);

}  // namespace zelku
