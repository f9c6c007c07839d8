/*
 * Keeps plugin names in insertion order under the registry's mutex, so the check and the append
 * happen together and a name is added at most once, even from concurrent calls.
 */
#include "core/app_registry.hpp"

#include <algorithm>

#include "core/messages.hpp"
#include "util/sentence.hpp"

namespace zelku {

Status AppRegistry::add_plugin(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (std::find(plugins_.begin(), plugins_.end(), name) != plugins_.end())
    return LauncherError(fill_in(kPluginAlreadyInitialized, {name}));
  plugins_.push_back(name);
  return {};
}

bool AppRegistry::has_plugin(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return std::find(plugins_.begin(), plugins_.end(), name) != plugins_.end();
}

}  // namespace zelku
