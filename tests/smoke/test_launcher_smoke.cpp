// Smoke tests of the real program under Xvfb with a D-Bus session: each start gets its own data
// and runtime folders. The probe build (tests/smoke/launcher_probe.cpp) is the same program with
// observation points; the shipped binary is used wherever nothing needs to be observed inside.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "smoke/smoke_support.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"

namespace zelku::smoke {
namespace {

// "#rrggbb", as screen_grab prints a pixel.
std::string colour_text(unsigned rgb) {
  // Eight bytes hold '#', six hex digits and the terminating NUL; %06x keeps leading zeros, so
  // 0x1a2b gives "#001a2b".
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb);
  return text;
}

class LauncherSmoke : public SmokeTest {};

TEST_F(LauncherSmoke, PaintsDarkFirstThenRendersTheNativeStatusAndKeepsThePageLocked) {
  fs::path script = write_script(PROBE_PRELUDE + R"JS(
document.addEventListener("DOMContentLoaded", async () => {
  // Either label needs the native status: the release check may turn the first into the second.
  await shown("ready to install", "update available");
  report("rendered");
  report("status " + await call("get_status"));
  try { await call("window.hide"); report("hide allowed"); } catch (e) { report("hide refused " + (typeof e) + " " + e); }
  try { await call("opener.open_url", { url: "https://example.com/" }); report("opener allowed"); } catch (e) { report("opener refused " + e); }
  report("popup " + window.open("https://example.invalid/popup"));
  location.href = "https://example.invalid/away";
  setTimeout(() => report("still here " + location.href), 0);
});
)JS");
  // ZELKU_PROBE_HOLD keeps the page back until the test sends SIGUSR1, after it has checked the
  // window's colour.
  auto launcher = start_in_display(
      PROBE_BINARY, {{"ZELKU_PROBE_SCRIPT", script.string()}, {"ZELKU_PROBE_HOLD", "1"}});
  std::optional<pid_t> pid = probe_pid(*launcher);
  ASSERT_TRUE(pid);
  std::string display = wait_for_prefix("display ", *launcher);
  ASSERT_FALSE(display.empty());
  // The line reads "display <display> <xauthority>". The eight characters of "display " are cut
  // and the rest is split at the first space, so "display :99 /tmp/xa" gives ":99" and "/tmp/xa".
  display = display.substr(8);
  std::string xauthority = display.substr(display.find(' ') + 1);
  display = display.substr(0, display.find(' '));
  ASSERT_FALSE(wait_for_prefix("page-held", *launcher).empty());
  ASSERT_FALSE(wait_for_prefix("window-shown", *launcher).empty());

  // The page is held back, so whatever the window shows now is painted before the page: its
  // background colour from the first frame on, never the black of an unpainted window.
  const std::string background = colour_text(ZELKU_WINDOW_BACKGROUND);
  std::string colour;
  const auto deadline = Clock::now() + PATIENCE;
  // The window is grabbed again and again until it shows the background or PATIENCE passes; a
  // single white or black grab on the way fails the test at once.
  while (colour != background && Clock::now() < deadline) {
    fs::path grab = dir / "grab.txt";
    // DISPLAY and XAUTHORITY are laid over the test's environment so screen_grab reaches the Xvfb
    // that xvfb-run started, from outside the launcher's group.
    Process probe({SCREEN_GRAB_BINARY, "pixel"}, {{"DISPLAY", display}, {"XAUTHORITY", xauthority}},
                  grab);
    std::optional<int> status = wait_for_exit(probe, "screen_grab to read a pixel of the window");
    std::vector<std::string> lines = lines_of(grab);
    // A failed grab, or one that printed nothing, leaves the colour empty, which is neither white
    // nor black, so the loop simply looks again.
    colour = status == 0 && !lines.empty() ? lines.back() : "";
    ASSERT_NE(colour, "#ffffff") << "the window was white before the page painted";
    ASSERT_NE(colour, "#000000") << "the window was black before it painted its background";
    fs::remove(grab);
  }
  ASSERT_EQ(colour, background) << "the window never showed its dark background\n"
                                << seen(*launcher);
  ::kill(*pid, SIGUSR1);

  // This wait lets the whole script run first, so every report line the checks below read is
  // already in the file.
  wait_for_prefix("page still here", *launcher);
  std::string status = wait_for_prefix("page status ", *launcher);
  // The fields are matched as exact substrings of the JSON text, so they depend on its spacing.
  EXPECT_NE(status.find(R"("configured":true)"), std::string::npos) << status;
  EXPECT_NE(status.find(R"("platform":"linux-x86_64")"), std::string::npos) << status;
  // The refusal arrives as a string (typeof gives "string"), not as an Error object.
  EXPECT_EQ(wait_for_prefix("page hide refused ", *launcher),
            "page hide refused string window.hide not allowed: the launcher's access table does "
            "not grant it to this page");
  EXPECT_TRUE(wait_for_prefix("page opener refused ", *launcher)
                  .starts_with("page opener refused opener.open_url not allowed"));
  // window.open returns null, so no popup was made.
  EXPECT_EQ(wait_for_prefix("page popup ", *launcher), "page popup null");
  // The probe reports the refused navigation, and the page stays on the bundled page afterwards.
  wait_for_prefix("blocked https://example.invalid/away", *launcher);
  EXPECT_EQ(wait_for_prefix("page still here ", *launcher),
            "page still here zelku://localhost/index.html");
  ::kill(*pid, SIGTERM);
  wait_for_exit(*launcher, "the probe to end on SIGTERM");
}

TEST_F(LauncherSmoke, SecondStartExitsAndBringsTheFirstWindowToTheFront) {
  auto first = start_in_display(PROBE_BINARY);
  std::optional<pid_t> pid = probe_pid(*first);
  ASSERT_TRUE(pid);
  ASSERT_FALSE(wait_for_prefix("window-shown", *first).empty());

  Env env = base_env();
  env["DISPLAY"] = std::nullopt;  // the second start needs no display: it ends before any window
  // Arguments, a URL among them, must not keep the second start from ending with 0.
  Process second({LAUNCHER_BINARY, "--some-argument", "zelku://anything"}, env, dir / "second.txt");
  EXPECT_EQ(wait_for_exit(second, "the second start to end"), 0) << read_file(dir / "second.txt");
  wait_for_prefix("front", *first);
  // The first copy must outlive the second start.
  EXPECT_TRUE(first->running()) << "the first start " << describe(*first) << "\n" << seen(*first);
  ::kill(*pid, SIGTERM);
  wait_for_exit(*first, "the first start to end on SIGTERM");
}

TEST_F(LauncherSmoke, DamagedLibraryLocationEndsTheStartInTheSetupHook) {
  fs::create_directories(data / "games.myrrowzelku.launcher");
  // A library-location.json cut off mid-object; both of two starts in a row must fail in the setup
  // hook.
  std::ofstream(data / "games.myrrowzelku.launcher" / "library-location.json") << "{\"path\": 5";
  for (int start = 0; start < 2; ++start) {
    auto launcher = start_in_display(LAUNCHER_BINARY);
    EXPECT_NE(wait_for_exit(*launcher, "the start to end in the setup hook"), 0);
    // An ended leader does not end the rest of its group, so end_group runs before the next start.
    launcher->end_group();
    std::string text = read_file(output);
    EXPECT_NE(text.find("Failed to setup app: error encountered during setup hook: "),
              std::string::npos)
        << text;
    // The output file is opened for appending, so it is removed to let the next start's message be
    // read alone.
    fs::remove(output);
  }
}

TEST_F(LauncherSmoke, WithoutADisplayTheLauncherCannotInitialize) {
  Env env = base_env();
  env["DISPLAY"] = std::nullopt;
  // Started without xvfb-run and with DISPLAY removed, the shipped binary has no display to open.
  Process launcher({LAUNCHER_BINARY}, env, output);
  EXPECT_NE(wait_for_exit(launcher, "the start without a display to end"), 0);
  EXPECT_TRUE(read_file(output).starts_with("The launcher could not initialize: "))
      << read_file(output);
}

TEST_F(LauncherSmoke, ClosingTheWindowDuringAnInstallEndsItAndTheNextStartResumes) {
  zelku::test::ReleaseBuilder builder(dir / "server");
  builder.settings().chunk_size = 64 * 1024;
  // The file is eight times chunk_size, so it is served as several chunks.
  builder.add_executable().add_file("data/world.bin", zelku::test::random_bytes(8 * 64 * 1024, 7));
  zelku::test::BuiltRelease release = builder.publish();
  zelku::test::HttpsServer server(dir / "server");
  // The last chunk stalls, so the first start is still installing when its window closes.
  const std::string stalled =
      "/chunks/" + release.manifest.files.back().chunks.back().downloadSha256;
  zelku::test::Reply stalling;
  // substr(8) drops the eight characters of "/chunks/", which leaves the key into release.served.
  stalling.body = release.served.at(stalled.substr(8));
  stalling.stall_after = 1;
  server.always(stalled, stalling);

  fs::path config = dir / "config.json";
  std::ofstream(config)
      << R"({"id":"myrrowzelku","name":"Myrrow Zelku","launcherVersion":")" << ZELKU_APP_VERSION
      << R"(","channel":"stable","releaseBaseUrl":")" << server.base_url() << R"(","publicKey":")"
      << builder.public_key_hex()
      << R"(","platforms":{"linux-x86_64":{"executable":"Myrrow Zelku.x86_64","args":[]}}})";
  // These give the probe this configuration and the test server's CA file.
  Env env = {{"ZELKU_PROBE_CONFIG", config.string()},
             {"ZELKU_PROBE_CA", server.ca_file().string()}};

  // The first progress event with downloaded bytes closes the window, so the window closes while
  // the install is under way.
  env["ZELKU_PROBE_SCRIPT"] = write_script(PROBE_PRELUDE + R"JS(
window.onProgress = (progress) => { if (progress.downloaded > 0) call("window.close"); };
document.addEventListener("DOMContentLoaded", async () => {
  // The release check has answered: the install starts from the settled page.
  await shown("update available");
  await call("event.listen", { event: "install-progress" });
  call("install_game").then((r) => report("install finished " + r), (e) => report("install failed " + e));
});
)JS")
                                  .string();
  auto first = start_in_display(PROBE_BINARY, env);
  // The close must end the first start with 0, and no "page install" line, finished or failed, may
  // be in the report.
  ASSERT_EQ(wait_for_exit(*first, "the first start to end on closing its window mid-install"), 0)
      << seen(*first);
  for (const std::string& line : lines_of(report))
    EXPECT_FALSE(line.starts_with("page install")) << "the install ended before the window closed";
  std::size_t chunks = release.served.size();
  // The number of distinct chunks the first start requested; there must be at least one.
  std::size_t first_requests = 0;
  for (const auto& [sha, bytes] : release.served)
    first_requests += server.count("/chunks/" + sha) > 0;
  EXPECT_GT(first_requests, 0u);

  // Stalls are released and the log is cleared, so the counts below see only the second start's
  // requests.
  server.clear_scripts();
  server.release_stalls();
  server.clear_log();
  // The report is removed so the second start's waits do not match the first start's lines.
  fs::remove(report);
  // `version` lets rendered wait for the "launcher <version>" label drawn from the configuration
  // before the install starts.
  env["ZELKU_PROBE_SCRIPT"] =
      write_script(PROBE_PRELUDE + "const version = \"" + ZELKU_APP_VERSION + "\";" + R"JS(
document.addEventListener("DOMContentLoaded", async () => {
  await rendered("launcher " + version);
  await call("event.listen", { event: "install-progress" });
  try { report("install finished " + await call("install_game")); } catch (e) { report("install failed " + e); }
  setTimeout(() => { report("received " + received); call("window.close"); }, 0);
});
)JS")
          .string();
  auto second = start_in_display(PROBE_BINARY, env);
  std::string finished = wait_for_prefix("page install", *second);
  EXPECT_NE(finished.find(R"("installed":"1.0.0")"), std::string::npos) << finished;
  std::string received = wait_for_prefix("page received ", *second);
  EXPECT_EQ(wait_for_exit(*second, "the second start to end on closing its window"), 0)
      << seen(*second);

  std::size_t delivered = 0;
  for (const std::string& line : lines_of(report))
    delivered += line == "delivered install-progress";
  EXPECT_GT(delivered, 0u);
  EXPECT_EQ(received, "page received " + std::to_string(delivered));

  std::size_t fetched_again = 0;
  for (const auto& [sha, bytes] : release.served)
    fetched_again += server.count("/chunks/" + sha) > 0;
  // Requests for every chunk in release.served would fail this check, because the second start
  // must reuse what the first one fetched.
  EXPECT_LT(fetched_again, chunks) << "the second start downloaded every chunk again";
}

}  // namespace
}  // namespace zelku::smoke
