// The path guard lives with the Linux wrappers (the durable writes below the core need it); this
// header keeps it reachable under the launcher core's own name.
#pragma once

#include "platform/path_guard.hpp"
