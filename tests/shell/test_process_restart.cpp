// Restarting after a self-update, in child processes: a successful restart runs the given program
// with the given arguments in place of the process; one that cannot happen ends the process with a
// message, since the old program must not go on after its file was replaced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "shell/process_restart.hpp"
#include "support/temp_dir.hpp"

namespace zelku {
namespace {

using ::testing::ExitedWithCode;

TEST(ProcessRestartDeathTest, RunsTheProgramWithTheSameArguments) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(restart_process("/bin/sh",
                              {"sh", "-c", "echo \"restarted as $0 with $1\" >&2; exit 7",
                               "zelku-launcher", "--flag"},
                              ::execv),
              ExitedWithCode(7), "restarted as zelku-launcher with --flag");
}

TEST(ProcessRestartDeathTest, AFailedRestartEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  // The program file is gone: exec fails with ENOENT.
  EXPECT_EXIT(restart_process(dir.path() / "zelku-launcher", {"zelku-launcher"}, ::execv),
              ExitedWithCode(EXIT_FAILURE),
              "The launcher was updated but could not restart: No such file or directory");
  // Any refusal of the exec call ends it the same way.
  EXPECT_EXIT(restart_process("/bin/true", {"true"},
                              [](const char*, char* const[]) {
                                errno = EACCES;
                                return -1;
                              }),
              ExitedWithCode(EXIT_FAILURE), "could not restart: Permission denied");
}

}  // namespace
}  // namespace zelku
