// change_install_folder: moves the game library to a folder the user picks (the move itself is
// src/library/move_library) and replies the new folder's status, or null when the picker was
// cancelled.
#pragma once

#include "commands/command_call.hpp"

namespace zelku {

void change_install_folder_task(const CommandServices& services, CommandCall call);

}  // namespace zelku
