// zelku-demo-service: the demo release server on 127.0.0.1. It serves two signed releases of the
// sample game (v1 published at start), a news feed with pictures, and a launcher update feed with
// a minisign-signed package, all over HTTPS with the demo CA that the demo launcher trusts.
//
//   zelku-demo-service --identity <build>/demo --www <folder> --game <sample game>
//                      [--package <launcher executable to offer>]
//
// Prints one JSON line when it listens ({"ready":true,...}), then reads commands from standard
// input, one a line, and answers each with one JSON line:
//   publish v1 | publish v2     make that version the latest release
//   requests | clear-requests   the request log (method, path, range) | forget it
//   hold | release             stall the body of one chunk of v1 half-way (answers its name)
//                              | let it continue
//   package genuine|tampered   serve the signed package, or one with a byte changed
//   offer on|off               offer the package, or say that the running launcher is newest
//   quit
// It runs until "quit", SIGINT or SIGTERM; the end of standard input does not stop it.
#include <signal.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "demo/release_service/launcher_feed.hpp"
#include "demo/release_service/news_feed.hpp"
#include "demo/release_service/sample_releases.hpp"
#include "platform/platform_key.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/update_signer.hpp"
#include "util/json_reader.hpp"
#include "util/json_writer.hpp"

namespace fs = std::filesystem;
using namespace zelku;

namespace {

constexpr const char* kFeedPath = "/launcher/latest.json";

struct Options {
  fs::path identity;
  fs::path www;
  fs::path game;
  std::optional<fs::path> package;
};

[[noreturn]] void usage(const std::string& problem) {
  std::cerr
      << "zelku-demo-service: " << problem
      << "\nusage: zelku-demo-service --identity DIR --www DIR --game FILE [--package FILE]\n";
  std::exit(2);
}

Options read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) usage("missing value after " + name);
    const fs::path value = argv[++i];
    if (name == "--identity")
      options.identity = value;
    else if (name == "--www")
      options.www = value;
    else if (name == "--game")
      options.game = value;
    else if (name == "--package")
      options.package = value;
    else
      usage("unknown option " + name);
  }
  if (options.identity.empty() || options.www.empty() || options.game.empty()) {
    usage("--identity, --www and --game are required");
  }
  return options;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::string launcher_version(const fs::path& identity) {
  Result<json::Value> config = json::parse(test::read_file(identity / "launcher.config.json"));
  if (!config) throw std::runtime_error(config.error().render());
  for (const json::Member& member : config->members) {
    if (member.key == "launcherVersion") return member.value.text;
  }
  throw std::runtime_error("the demo configuration has no launcherVersion");
}

test::TestKeys release_keys(const fs::path& identity) {
  const std::string seed_bytes = test::read_file(identity / "release.seed");
  if (seed_bytes.size() != 32) throw std::runtime_error("release.seed must hold 32 bytes");
  std::array<std::uint8_t, 32> seed{};
  std::copy(seed_bytes.begin(), seed_bytes.end(), seed.begin());
  return test::TestKeys::from_seed(seed);
}

test::Reply typed(std::string content_type, std::string body) {
  test::Reply reply = test::Reply::status_only(200, std::move(body));
  reply.headers.emplace_back("Content-Type", std::move(content_type));
  return reply;
}

// The launcher update side: which package is served and whether the feed offers it. Serving the
// genuine package once ends the offer, so the restarted launcher finds itself up to date.
class LauncherUpdates {
 public:
  LauncherUpdates(test::HttpsServer& server, std::string current, std::string origin)
      : server_(server), current_(std::move(current)), origin_(std::move(origin)) {}

  void set_package(demo::LauncherPackage package) {
    std::lock_guard lock(mutex_);
    package_ = std::move(package);
    package_path_ = "/launcher/zelku-launcher-" + package_->version + ".x86_64";
    offering_ = true;
    tampered_ = false;
    apply();
  }
  void set_offer(bool on) {
    std::lock_guard lock(mutex_);
    offering_ = on && package_.has_value();
    apply();
  }
  void set_tampered(bool tampered) {
    std::lock_guard lock(mutex_);
    tampered_ = tampered;
    apply();
  }
  void observe(const test::RequestRecord& request) {
    std::lock_guard lock(mutex_);
    if (package_ && request.path == package_path_ && !tampered_) {
      offering_ = false;
      apply();
    }
  }
  bool has_package() const {
    std::lock_guard lock(mutex_);
    return package_.has_value();
  }

 private:
  void apply() {
    if (!offering_ || !package_) {
      server_.always(kFeedPath, typed("application/json", test::update_feed(current_, {})));
      return;
    }
    const test::FeedPackage offered{origin_ + package_path_.substr(1), package_->bytes.size(),
                                    package_->signature};
    server_.always(kFeedPath,
                   typed("application/json",
                         test::update_feed(package_->version, {{package_->platform, offered}})));
    std::string bytes = package_->bytes;
    if (tampered_ && !bytes.empty()) bytes[bytes.size() / 2] ^= 0x01;
    server_.always(package_path_, typed("application/octet-stream", std::move(bytes)));
  }

  test::HttpsServer& server_;
  const std::string current_;
  const std::string origin_;
  mutable std::mutex mutex_;
  std::optional<demo::LauncherPackage> package_;
  std::string package_path_;
  bool offering_ = false;
  bool tampered_ = false;
};

struct Service {
  test::HttpsServer& server;
  test::ReleaseBuilder& builder;
  demo::SampleReleases& releases;
  LauncherUpdates& updates;
  std::string held_chunk;
  bool hold_used = false;
};

std::string ok() { return "{\"ok\":true}"; }

std::string failure(const std::string& why) {
  json::Writer out;
  out.begin_object().key("ok").boolean(false).key("error").string(why).end_object();
  return std::move(out).text();
}

std::string request_log(const test::HttpsServer& server) {
  json::Writer out;
  out.begin_object().key("requests").begin_array();
  for (const test::RequestRecord& request : server.requests()) {
    out.begin_object();
    out.key("method").string(request.method);
    out.key("path").string(request.path);
    out.key("range");
    if (auto range = request.header("range"))
      out.string(*range);
    else
      out.null();
    out.end_object();
  }
  out.end_array().end_object();
  return std::move(out).text();
}

std::string run_command(Service& service, const std::string& line) {
  if (line == "publish v1" || line == "publish v2") {
    const test::BuiltRelease& release =
        line.back() == '1' ? service.releases.v1 : service.releases.v2;
    service.builder.write_document(release.document);
    return ok();
  }
  if (line == "requests") return request_log(service.server);
  if (line == "clear-requests") {
    service.server.clear_log();
    return ok();
  }
  if (line == "hold") {
    // The stall is released for good by "release", so one hold per run.
    if (service.hold_used) return failure("hold works once per run");
    service.hold_used = true;
    test::Reply reply =
        test::Reply::status_only(200, service.releases.v1.served.at(service.held_chunk));
    reply.stall_after = reply.body.size() / 2;
    service.server.script("/game/chunks/" + service.held_chunk, {std::move(reply)});
    json::Writer out;
    out.begin_object().key("ok").boolean(true).key("chunk").string(service.held_chunk).end_object();
    return std::move(out).text();
  }
  if (line == "release") {
    service.server.release_stalls();
    return ok();
  }
  if (line == "package genuine" || line == "package tampered" || line == "offer on" ||
      line == "offer off") {
    if (!service.updates.has_package()) return failure("no package (start with --package)");
    if (line.starts_with("package"))
      service.updates.set_tampered(line.ends_with("tampered"));
    else
      service.updates.set_offer(line.ends_with("on"));
    return ok();
  }
  return failure("unknown command: " + line);
}

// The last chunk of v1's world data: large, uncompressed, and fetched by every first install.
std::string chunk_to_hold(const test::BuiltRelease& release) {
  for (const auto& file : release.manifest.files) {
    if (file.path == "Data/world.pak") return file.chunks.back().downloadSha256;
  }
  throw std::runtime_error("the sample release has no world data");
}

std::string ready_line(const test::HttpsServer& server, const demo::SampleReleases& releases) {
  json::Writer out;
  out.begin_object();
  out.key("ready").boolean(true);
  out.key("origin").string(server.base_url());
  out.key("v1").string(releases.v1.manifest.version);
  out.key("v2").string(releases.v2.manifest.version);
  out.key("newInV2").begin_array();
  for (const std::string& chunk : releases.new_in_v2) out.string(chunk);
  out.end_array();
  out.end_object();
  return std::move(out).text();
}

int serve(const Options& options) {
  // Signals are taken by sigwait below; every thread started from here inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  const int port = std::stoi(trimmed(test::read_file(options.identity / "port")));
  test::HttpsServer server(
      options.www,
      test::ServerIdentity{static_cast<std::uint16_t>(port), options.identity / "server.pem",
                           options.identity / "server.key", options.identity / "ca.pem"});
  test::ReleaseBuilder builder(options.www / "game", release_keys(options.identity));
  builder.settings().platform = build_platform_key();
  demo::SampleReleases releases = demo::build_sample_releases(builder, options.game);
  builder.write_document(releases.v1.document);

  for (demo::NewsResource& resource : demo::news_resources()) {
    server.always(resource.path, typed(resource.content_type, std::move(resource.body)));
  }

  LauncherUpdates updates(server, launcher_version(options.identity), server.base_url());
  if (options.package) {
    Result<std::string> offered = demo::next_minor_version(launcher_version(options.identity));
    if (!offered) throw std::runtime_error(offered.error().render());
    updates.set_package(demo::sign_launcher_package(options.identity, *options.package, *offered,
                                                    build_platform_key()));
  } else {
    updates.set_offer(false);
  }
  server.on_request([&updates](const test::RequestRecord& request) { updates.observe(request); });

  Service service{server, builder, releases, updates, chunk_to_hold(releases.v1)};
  std::cout << ready_line(server, releases) << std::endl;

  std::thread commands([&service, stop_signals] {
    std::string line;
    while (std::getline(std::cin, line)) {
      line = trimmed(line);
      if (line.empty()) continue;
      if (line == "quit") break;
      std::string answer;
      try {
        answer = run_command(service, line);
      } catch (const std::exception& fault) {
        answer = failure(fault.what());
      }
      std::cout << answer << std::endl;
    }
    // "quit" ends the service; the end of input only stops reading.
    if (std::cin) ::kill(::getpid(), SIGTERM);
  });
  commands.detach();

  int received = 0;
  sigwait(&stop_signals, &received);
  std::cout.flush();
  // The server's threads and the command reader end with the process.
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = read_options(argc, argv);
  try {
    return serve(options);
  } catch (const std::exception& fault) {
    std::cerr << "zelku-demo-service: " << fault.what() << "\n";
    return 1;
  }
}
