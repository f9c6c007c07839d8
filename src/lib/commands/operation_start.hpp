// The start checks the long operations share (folder move, launcher update): the busy flag, then a
// private copy of the launcher context.
#pragma once

#include "lib/launcher_state.hpp"
#include "util/error.hpp"

namespace zelku {

struct StartedOperation {
  OperationGuard guard;
  LauncherContext context;
};

// begin_operation, then snapshot_context; when the copy fails the busy flag is cleared again before
// its error is returned.
Result<StartedOperation> start_operation(LauncherState& state);

}  // namespace zelku
