#include "shell/folder_choice.hpp"

#include <string>

#include "shell/messages.hpp"

namespace zelku {

FolderChoice folder_choice(bool accepted, const char* local_path) {
  if (!accepted) return std::optional<std::filesystem::path>();
  // The move works on local files only; saying so beats a page that silently does nothing.
  if (local_path == nullptr) return LauncherError(std::string(kChosenFolderNotLocal));
  return std::optional<std::filesystem::path>(local_path);
}

}  // namespace zelku
