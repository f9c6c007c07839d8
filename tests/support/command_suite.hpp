// CommandSuite: the world most command suites start from: a temporary folder holding the data
// folder with its default library, the local HTTPS release server, a release builder that
// publishes to it, and the command harness with the launcher state registered.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/launcher_state.hpp"
#include "support/command_harness.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"

namespace zelku::test {

class CommandSuite : public ::testing::Test {
 protected:
  void TearDown() override { server.release_stalls(); }

  // Registers the launcher state of `root` with `config` and the server's client options.
  void manage(ReleaseConfig config, std::string platform = "linux-x86_64");
  // The same with the builder's configuration for the server.
  void manage() { manage(builder.release_config(server.base_url())); }

  // The status reply for the library `library` with `installed` as its version (null when none).
  static std::string status_json(std::optional<std::string_view> installed,
                                 const std::filesystem::path& library);
  std::string status_json(std::optional<std::string_view> installed) const {
    return status_json(installed, root);
  }

  TempDir dir;
  std::filesystem::path data = dir / "data";
  std::filesystem::path root = data / "library";
  HttpsServer server{dir / "server"};
  ReleaseBuilder builder{dir / "server"};
  // Destroyed first: its tasks end before the server and the folders go.
  CommandHarness harness;
  std::shared_ptr<LauncherState> state;
};

}  // namespace zelku::test
