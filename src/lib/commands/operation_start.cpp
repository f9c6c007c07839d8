#include "lib/commands/operation_start.hpp"

#include <utility>

namespace zelku {

Result<StartedOperation> start_operation(LauncherState& state) {
  Result<OperationGuard> guard = begin_operation(state);
  if (!guard) return guard.error();
  Result<LauncherContext> context = snapshot_context(state);
  if (!context) return context.error();  // the guard clears the flag as it goes
  return StartedOperation{std::move(*guard), std::move(*context)};
}

}  // namespace zelku
