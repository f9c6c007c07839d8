// Running helper programs (minisign, scripts) from tests and the demo service: found on PATH or
// given as a path, arguments passed as they are (no shell), standard input and output on the null
// device (a tool that asks for input fails at once; its chatter does not mix with a protocol on
// the caller's output), standard error inherited.
#pragma once

#include <string>
#include <vector>

#include "util/error.hpp"

namespace zelku::test {

// The program's exit status (128 + the signal number when a signal ended it).
Result<int> run_program(std::vector<std::string> arguments);

}  // namespace zelku::test
