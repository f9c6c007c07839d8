/*
 * Sets up the suite's folders, server and harness for use together. manage registers the state of
 * root, with data as its data folder, using the server's trusted CA, and status_json builds the
 * exact get_status reply text that tests compare against.
 */
#include "support/command_suite.hpp"

#include <utility>

namespace zelku::test {

void CommandSuite::manage(ReleaseConfig config, std::string platform) {
  state = harness.manage_state(data, root, std::move(config), std::move(platform),
                               server.client_options());
}

std::string CommandSuite::status_json(std::optional<std::string_view> installed,
                                      const std::filesystem::path& library) {
  const std::string version = installed ? "\"" + std::string(*installed) + "\"" : "null";
  return "{\"installed\":" + version + ",\"installPath\":\"" + library.string() +
         "\",\"configured\":true,\"platform\":\"linux-x86_64\",\"running\":false}";
}

}  // namespace zelku::test
