#include "support/update_signer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <vector>

#include "support/files.hpp"
#include "util/base64.hpp"
#include "util/json_writer.hpp"

extern char** environ;

namespace zelku::test {
namespace {

// Runs the minisign tool with no terminal input; throws when it fails.
void minisign(std::vector<std::string> args) {
  args.insert(args.begin(), "minisign");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "minisign", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("minisign could not be started");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("minisign failed");
}

}  // namespace

UpdateSigner::UpdateSigner(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  minisign(
      {"-G", "-W", "-p", (folder_ / "key.pub").string(), "-s", (folder_ / "key.sec").string()});
}

std::string UpdateSigner::public_key() const {
  return encode_base64(read_file(folder_ / "key.pub"));
}

std::string UpdateSigner::sign(std::string_view bytes, std::string_view trusted_comment,
                               bool legacy) const {
  const std::filesystem::path message = folder_ / "message";
  const std::filesystem::path signature = folder_ / "message.minisig";
  write_file(message, bytes);
  std::vector<std::string> args = {"-S",
                                   "-s",
                                   (folder_ / "key.sec").string(),
                                   "-m",
                                   message.string(),
                                   "-x",
                                   signature.string(),
                                   "-t",
                                   std::string(trusted_comment)};
  if (legacy) args.push_back("-l");
  minisign(args);
  return encode_base64(read_file(signature));
}

std::string update_feed(std::string_view version,
                        const std::map<std::string, FeedPackage>& packages) {
  json::Writer writer;
  writer.begin_object().key("version").string(version).key("notes").string("Fixes.");
  writer.key("packages").begin_object();
  for (const auto& [platform, package] : packages) {
    writer.key(platform).begin_object();
    writer.key("url").string(package.url).key("size").u64(package.size);
    writer.key("signature").string(package.signature).end_object();
  }
  writer.end_object().end_object();
  return std::move(writer).text();
}

}  // namespace zelku::test
