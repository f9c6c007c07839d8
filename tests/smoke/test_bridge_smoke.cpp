// Smoke tests of what a hostile page or a hostile peer can try on the real program: messages to
// the bridge from a frame of the page's own making, messages the bridge must not read, and second
// starts against a running copy that is frozen, slow to read, or reached through an unusual folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "shell/messages.hpp"
#include "smoke/smoke_support.hpp"
#include "util/sentence.hpp"

namespace zelku::smoke {
namespace {

// The socket's file name; the tests reach it in the runtime folder or in the launcher folder under
// the data folder.
constexpr const char* SOCKET_NAME = "games.myrrowzelku.launcher.sock";

class BridgeSmoke : public SmokeTest {
 protected:
  // A second start of the shipped program without a display, as a desktop would start it.
  std::optional<int> second_start(const Env& env, const fs::path& second_output) {
    // Without DISPLAY the second start cannot show a window of its own, so the test sees only how
    // it deals with the running copy.
    Env without_display = env;
    without_display["DISPLAY"] = std::nullopt;
    // It runs as a plain Process outside xvfb-run, writing to its own file, so its message can be
    // compared whole.
    Process second({LAUNCHER_BINARY, "--from-a-second-start"}, without_display, second_output);
    return wait_for_exit(second, "the second start to end");
  }
};

TEST_F(BridgeSmoke, OnlyWhatTheMainFramesBridgeSendsIsRead) {
  fs::path script = write_script(PROBE_PRELUDE + R"JS(
const outcome = async (label, send) => {
  try { report(label + " resolved " + String(await send()).slice(0, 40)); }
  catch (e) { report(label + " refused " + (e !== null && typeof e === "object" ? e.message : e)); }
};
document.addEventListener("DOMContentLoaded", async () => {
  const status = JSON.stringify({ cmd: "get_status", args: {} });
  const frame = document.createElement("iframe");
  document.body.appendChild(frame);
  await outcome("subframe", () => frame.contentWindow.webkit.messageHandlers.zelku.postMessage(status));
  await outcome("main frame without the bridge", () => window.webkit.messageHandlers.zelku.postMessage(status));
  await outcome("nul", () => shell.ipc('{"cmd":"get_status"}\u0000{{{'));
  await outcome("repeated", () => shell.ipc('{"cmd":"get_status","cmd":"launch_game"}'));
  const started = performance.now();
  await outcome("16 MiB", () => shell.ipc('{"cmd":"get_status","args":{"a":[' + "0,".repeat(8 << 20) + '0]}}'));
  report("16 MiB answered after ms " + Math.round(performance.now() - started));
  await outcome("bridge", () => shell.ipc(status));
});
)JS");
  auto launcher = start_in_display(PROBE_BINARY, {{"ZELKU_PROBE_SCRIPT", script.string()}});
  // The same refusal is expected from the page's own iframe and from a direct postMessage to the
  // main frame's handler that goes around shell.ipc.
  const std::string foreign = "refused " + std::string(kMessageNotFromMainFrame);
  // A refusal of an unreadable message: kMalformedMessage with its blank filled in by the reason.
  auto unread = [](std::string_view what) {
    return "refused " + fill_in(kMalformedMessage, {what});
  };
  EXPECT_EQ(wait_for_prefix("page subframe ", *launcher), "page subframe " + foreign);
  EXPECT_EQ(wait_for_prefix("page main frame without the bridge ", *launcher),
            "page main frame without the bridge " + foreign);
  EXPECT_EQ(wait_for_prefix("page nul ", *launcher), "page nul " + unread(kMessageHasNul));
  // Column 25 is where the second "cmd" ends in '{"cmd":"get_status","cmd":"launch_game"}'.
  EXPECT_EQ(wait_for_prefix("page repeated ", *launcher),
            "page repeated " + unread("duplicate field `cmd` at line 1 column 25"));
  // "0," repeated 8 << 20 (8,388,608) times makes 16 MiB of text, which must be refused as too
  // large.
  EXPECT_EQ(wait_for_prefix("page 16 MiB ", *launcher), "page 16 MiB " + unread(kMessageTooLarge));
  // The time the refusal took is printed, not checked.
  std::cout << wait_for_prefix("page 16 MiB answered after ", *launcher) << "\n";
  // A last well-formed call must still resolve with a JSON object, which shows that none of the
  // refusals above left the bridge unusable.
  EXPECT_TRUE(wait_for_prefix("page bridge ", *launcher).starts_with("page bridge resolved {"));
  signal_probe(*launcher, SIGTERM);
  wait_for_exit(*launcher, "the probe to end on SIGTERM");
}

TEST_F(BridgeSmoke, FrozenFirstCopyEndsTheSecondStartWithAMessage) {
  auto first = start_in_display(PROBE_BINARY);
  std::optional<pid_t> pid = probe_pid(*first);
  ASSERT_TRUE(pid);
  // The wait for window-shown comes before the probe is stopped, so the copy being frozen is fully
  // up.
  ASSERT_FALSE(wait_for_prefix("window-shown", *first).empty());
  ::kill(*pid, SIGSTOP);

  fs::path second_output = dir / "second.txt";
  // With the first copy stopped by SIGSTOP nothing answers on its socket, so the second start has
  // to give up by itself and print exactly one line.
  std::optional<int> status = second_start(base_env(), second_output);
  EXPECT_NE(status, 0);
  EXPECT_EQ(read_file(second_output),
            fill_in(kCouldNotInitialize, {kRunningCopyDidNotAnswer}) + "\n");
  ::kill(*pid, SIGCONT);
  ::kill(*pid, SIGTERM);
  // SIGCONT is sent before SIGTERM because a stopped process keeps SIGTERM pending until it runs
  // again.
  wait_for_exit(*first, "the first start to end on SIGTERM");
}

TEST_F(BridgeSmoke, APeerThatSendsSlowlyDoesNotHoldUpTheSecondStart) {
  auto first = start_in_display(PROBE_BINARY);
  std::optional<pid_t> pid = probe_pid(*first);
  ASSERT_TRUE(pid);
  ASSERT_FALSE(wait_for_prefix("window-shown", *first).empty());

  // One byte now and then, never a whole message, from the same user.
  int slow = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The first copy's socket lies in the fixture's runtime folder, because base_env sets
  // XDG_RUNTIME_DIR there.
  std::strcpy(address.sun_path, (runtime / SOCKET_NAME).c_str());
  ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::atomic<bool> stop = false;
  // One '{' every 200 ms, until the test stops the loop or a send fails, keeps an unfinished
  // message open on this connection while the second start comes in.
  std::thread trickle([&] {
    while (!stop && ::send(slow, "{", 1, MSG_NOSIGNAL) == 1) std::this_thread::sleep_for(200ms);
  });

  fs::path second_output = dir / "second.txt";
  // The second start must still end with 0 while the slow connection stays open.
  EXPECT_EQ(second_start(base_env(), second_output), 0) << read_file(second_output);
  // The trickle is stopped only after the second start has ended, and the thread is joined before
  // the descriptor is closed, so it never sends on a closed socket.
  stop = true;
  trickle.join();
  ::close(slow);
  // "front" shows that the first copy still acted on the second start.
  wait_for_prefix("front", *first);
  ::kill(*pid, SIGTERM);
  wait_for_exit(*first, "the first start to end on SIGTERM");
}

// Without a private runtime folder the guard lives in the data folder, whatever the length of its
// path; a runtime folder that other users may write is not used at all.
TEST_F(BridgeSmoke, SecondStartIsAnsweredThroughTheDataFolder) {
  fs::path shared = dir / "shared";
  fs::create_directories(shared);
  // World-writable with the sticky bit, like /tmp.
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  struct Case {
    const char* name;
    std::optional<std::string> runtime_folder;
    fs::path data_home;
  };
  // The first case removes XDG_RUNTIME_DIR and puts the data folder two 100-character names deep,
  // longer than the 108 bytes a Linux sun_path holds.
  const Case cases[] = {
      {"no runtime folder, a long data folder", std::nullopt,
       dir / std::string(100, 'd') / std::string(100, 'e')},
      {"a shared runtime folder", shared.string(), dir / "data2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The report is removed before each case because waits search it from its first line, and a
    // line from the previous case would match at once.
    fs::remove(report);
    Env env = base_env();
    env["XDG_RUNTIME_DIR"] = c.runtime_folder;
    env["XDG_DATA_HOME"] = c.data_home.string();
    auto first = start_in_display(PROBE_BINARY, env);
    std::optional<pid_t> pid = probe_pid(*first);
    ASSERT_TRUE(pid);
    ASSERT_FALSE(wait_for_prefix("window-shown", *first).empty());

    fs::path second_output = dir / "second.txt";
    EXPECT_EQ(second_start(env, second_output), 0) << read_file(second_output);
    wait_for_prefix("front", *first);
    // The socket must be in the launcher folder under this case's data home and never in the
    // shared folder.
    EXPECT_TRUE(fs::is_socket(c.data_home / "games.myrrowzelku.launcher" / SOCKET_NAME));
    EXPECT_FALSE(fs::exists(shared / SOCKET_NAME));
    ::kill(*pid, SIGTERM);
    wait_for_exit(*first, "the first start to end on SIGTERM");
    // The output file is opened for appending, so removing it gives the next case's second start
    // an empty file.
    fs::remove(second_output);
  }
}

}  // namespace
}  // namespace zelku::smoke
