// AppRegistry: the application's shared values (managed state, one per type; the first
// registration of a type wins) and the names of the plugins added to it. The shell hands its
// application's registry to the setup hook; commands read the values from it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "util/error.hpp"

namespace zelku {

class AppRegistry {
 public:
  // Registers `value` under its type. Returns false, and keeps the registered value, when one of
  // the type is already there.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered value of type T, or null.
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(std::type_index(typeid(T)));
    if (found == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

  // Adds a plugin by name; a name added twice is refused.
  Status add_plugin(const std::string& name);
  bool has_plugin(const std::string& name) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
  std::vector<std::string> plugins_;
};

}  // namespace zelku
