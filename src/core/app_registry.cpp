#include "core/app_registry.hpp"

#include <algorithm>

namespace zelku {

Status AppRegistry::add_plugin(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (std::find(plugins_.begin(), plugins_.end(), name) != plugins_.end())
    return LauncherError("plugin " + name + " is already initialized");
  plugins_.push_back(name);
  return {};
}

bool AppRegistry::has_plugin(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return std::find(plugins_.begin(), plugins_.end(), name) != plugins_.end();
}

}  // namespace zelku
