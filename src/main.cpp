// The launcher program.
#include <string>
#include <vector>

#include "core/launcher_config.hpp"
#include "shell/gtk/launcher_run.hpp"

int main(int argc, char** argv) {
  zelku::RunOptions options;
  options.argv.assign(argv, argv + argc);
  options.config_document = zelku::embedded_launcher_config();
#ifdef ZELKU_TRUSTED_CA_FILE
  // Builds whose release service uses its own certificate authority name its file here.
  options.client_options.ca_file = ZELKU_TRUSTED_CA_FILE;
#endif
  return zelku::run(options);
}
