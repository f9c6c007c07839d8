// The demo release service as the end-to-end test and scripts/run use it: a real process with a
// fresh identity, its releases installed by the real engine, its launcher feed checked with the
// minisign tool and its news read as the page reads it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/install_state.hpp"
#include "core/launcher_state.hpp"
#include "engine/install_pipeline.hpp"
#include "engine/installed_version.hpp"
#include "net/http_client.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_keys.hpp"
#include "support/waiting.hpp"
#include "util/base64.hpp"
#include "util/json_reader.hpp"
#include "util/url.hpp"

namespace fs = std::filesystem;
using namespace zelku;

namespace {

// Sized so that 11 * kMiB is an offset inside world.pak, and 64 * kMiB caps any fetched body.
constexpr std::size_t kMiB = 1024 * 1024;

// Returns the first member with the key, or null when there is none.
const json::Value* member(const json::Value& object, std::string_view key) {
  for (const json::Member& entry : object.members) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

// Records a parse failure and returns an empty value, so one bad answer fails the test without
// throwing.
json::Value parse_json(const std::string& text) {
  Result<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value ? *value : json::Value{};
}

// The service with its standard input and output on pipes, one command and one answer a line.
class ServiceProcess {
 public:
  // Starts the demo service with its standard input and output on two pipes.
  ServiceProcess(const fs::path& identity, const fs::path& www, const fs::path& package) {
    int to_child[2];
    int from_child[2];
    // All four ends are close-on-exec. The dup2 actions give the child its copies as descriptors 0
    // and 1, which dup2 leaves without close-on-exec, so only those two reach the service.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::vector<std::string> arguments = {
        ZELKU_DEMO_SERVICE, "--identity",      identity.string(), "--www",         www.string(),
        "--game",           ZELKU_SAMPLE_GAME, "--package",       package.string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    if (failed != 0) throw std::runtime_error("could not start the demo service");
    input_ = ::fdopen(to_child[1], "w");
    output_ = ::fdopen(from_child[0], "r");
    // Unbuffered, so a poll of the descriptor sees every byte not yet read.
    std::setvbuf(output_, nullptr, _IONBF, 0);
    // The service's first line is its ready message; origin() and newInV2 are read from it.
    ready_ = parse_json(line());
  }
  ~ServiceProcess() {
    // Asks the service to quit and closes its input. A service that has not exited within the
    // patience period is killed and reaped.
    std::fputs("quit\n", input_);
    std::fclose(input_);
    int status = 0;
    if (!test::eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
                          "the demo service to quit")) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    std::fclose(output_);
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const json::Value& ready() const { return ready_; }

  json::Value command(const std::string& text) {
    std::fputs((text + "\n").c_str(), input_);
    // input_ is buffered, so the flush is needed before waiting for the answer.
    std::fflush(input_);
    return parse_json(line());
  }
  void expect_ok(const std::string& text) {
    const json::Value answer = command(text);
    const json::Value* ok = member(answer, "ok");
    EXPECT_TRUE(ok != nullptr && ok->boolean) << text;
  }
  // Paths of the chunk requests since the log was last cleared, in order.
  std::vector<std::string> chunk_requests() {
    std::vector<std::string> chunks;
    const json::Value log = command("requests");
    for (const json::Value& request : member(log, "requests")->items) {
      const std::string& path = member(request, "path")->text;
      // substr(13) strips "/game/chunks/", which is thirteen characters, and leaves the chunk's
      // name.
      if (path.starts_with("/game/chunks/")) chunks.push_back(path.substr(13));
    }
    return chunks;
  }

 private:
  // One answer line. After a service that failed to answer in time, every later one fails at once.
  std::string line() {
    if (silent_) {
      ADD_FAILURE() << "the demo service stopped answering earlier";
      return {};
    }
    // One deadline covers the whole line, not each byte.
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    std::string text;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd readable{::fileno(output_), POLLIN, 0};
      // The poll waits only for the time left. Once none is left, ready is 0 and the loop breaks
      // into the failure.
      const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
      // A poll interrupted by a signal is retried with the time then remaining.
      if (ready < 0 && errno == EINTR) continue;
      if (ready != 1) break;
      const int c = std::fgetc(output_);
      // EOF ends the line like a line feed, so a service that exits mid-line hands back the text
      // read so far.
      if (c == EOF || c == '\n') return text;
      text.push_back(static_cast<char>(c));
    }
    // Once set, every later line fails at once instead of waiting out the patience period again.
    silent_ = true;
    ADD_FAILURE() << "awaited an answer line from the demo service for " << test::kPatience.count()
                  << " s in vain; saw \"" << text << "\"";
    return {};
  }

  bool silent_ = false;
  pid_t pid_ = 0;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  json::Value ready_;
};

class DemoService : public ::testing::Test {
 protected:
  // The identity and the service are made once for the whole suite and shared by its tests, which
  // is why these are static pointers freed in TearDownTestSuite.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    identity_ = new fs::path(dir_->path() / "identity");
    Result<int> made = test::run_program({ZELKU_MAKE_IDENTITY, identity_->string()});
    // A failed ASSERT returns from set-up before the service is started.
    ASSERT_TRUE(made.ok() && *made == 0);
    // The launcher version 0.1.9 set here is the one the feed falls back to after the package has
    // been served.
    test::write_file(*identity_ / "launcher.config.json", R"({"launcherVersion":"0.1.9"})");
    // Parallel suites must not compete for the port chosen at set-up: any free one will do.
    test::write_file(*identity_ / "port", "0\n");
    // The constructor waits for the ready line, so the service is answering before any test
    // starts.
    service_ = new ServiceProcess(*identity_, dir_->path() / "www", ZELKU_SAMPLE_GAME);
  }
  static void TearDownTestSuite() {
    delete service_;
    delete identity_;
    delete dir_;
  }

  // The ready message's origin ends in a slash, since paths are appended to it directly.
  static std::string origin() { return member(service_->ready(), "origin")->text; }

  static HttpClientOptions client_options() {
    HttpClientOptions options;
    options.ca_file = (*identity_ / "ca.pem").string();
    return options;
  }

  // Makes a new client for each fetch, trusting the identity's CA file. The body is capped at 64
  // MiB. A failure records an error and returns an empty body.
  static std::string fetch(const std::string& url, std::string* content_type = nullptr) {
    auto client = HttpClient::create(client_options());
    EXPECT_TRUE(client.ok());
    auto reply = (*client)->send({.url = url, .headers = {}});
    EXPECT_TRUE(reply.ok()) << url;
    if (!reply) return {};
    EXPECT_EQ(reply->status(), 200) << url;
    // Missing content types come back as an empty string.
    if (content_type != nullptr) *content_type = reply->header("content-type").value_or("");
    auto body = reply->read_to_end(64 * kMiB);
    EXPECT_TRUE(body.ok());
    return body ? *body : std::string();
  }

  static LauncherContext context(const fs::path& library) {
    // The release key is derived from the identity's seed file, so the engine checks releases
    // against the key the service signs with.
    const std::string seed_bytes = test::read_file(*identity_ / "release.seed");
    std::array<std::uint8_t, 32> seed{};
    std::copy(seed_bytes.begin(), seed_bytes.end(), seed.begin());
    ReleaseConfig config = test::sample_release_config(
        origin() + "game/", test::TestKeys::from_seed(seed).public_key_hex());
    Result<LauncherContext> made =
        build_launcher_context(library, config, "linux-x86_64", client_options());
    EXPECT_TRUE(made.ok());
    return std::move(made).value();
  }

  static inline test::TempDir* dir_ = nullptr;
  static inline fs::path* identity_ = nullptr;
  static inline ServiceProcess* service_ = nullptr;
};

// Progress reports are ignored, and free space is reported as 2^40 bytes. The result is
// "installed", or the error's render, so a failed install shows its message in the assertion.
std::string install(const LauncherContext& context) {
  Result<engine::GameStatus> status = engine::install_release(
      context, [](std::string_view, const std::string&) {},
      [](const fs::path&) -> Result<std::uint64_t> { return std::uint64_t{1} << 40; });
  return status ? std::string("installed") : status.error().render();
}

// Returns an empty string when the state does not load or no version is current.
std::string current_version(const fs::path& library) {
  Result<InstallState> state = load_install_state(library);
  return state && state->current ? state->current->version : std::string();
}

TEST_F(DemoService, InstallsV1UpdatesWithOnlyTheNewChunksAndRepairsOneChunk) {
  test::TempDir library_dir;
  const fs::path library = library_dir.path() / "library";
  const LauncherContext game = context(library);

  ASSERT_EQ(install(game), "installed");
  EXPECT_EQ(current_version(library), "1.0.0");

  service_->expect_ok("clear-requests");
  service_->expect_ok("publish v2");
  ASSERT_EQ(install(game), "installed");
  EXPECT_EQ(current_version(library), "2.0.0");
  std::set<std::string> expected;
  // The ready message lists the chunks that v2 adds, and exactly three are expected.
  for (const json::Value& chunk : member(service_->ready(), "newInV2")->items) {
    expected.insert(chunk.text);
  }
  EXPECT_EQ(expected.size(), 3u);
  const std::vector<std::string> fetched = service_->chunk_requests();
  EXPECT_EQ(std::set<std::string>(fetched.begin(), fetched.end()), expected);
  // The set equality alone would miss a chunk fetched twice; the size equality catches it.
  EXPECT_EQ(fetched.size(), expected.size());

  const Result<InstallState> state = load_install_state(library);
  ASSERT_TRUE(state.ok() && state->current);
  const fs::path world =
      library / "versions" / state->current->directory / "game" / "Data" / "world.pak";
  std::string damaged = test::read_file(world);
  // Flipping one bit at byte 11 MiB + 7 of world.pak damages a single chunk; the repair below
  // expects exactly one chunk request.
  damaged[11 * kMiB + 7] ^= 0x40;
  test::write_file(world, damaged);
  EXPECT_FALSE(engine::verify_installed_version(game, state->current->directory).ok());

  service_->expect_ok("clear-requests");
  ASSERT_EQ(install(game), "installed");
  EXPECT_EQ(service_->chunk_requests().size(), 1u);
  const Result<InstallState> repaired = load_install_state(library);
  ASSERT_TRUE(repaired.ok() && repaired->current);
  EXPECT_TRUE(engine::verify_installed_version(game, repaired->current->directory).ok());
}

TEST_F(DemoService, OffersOneSignedLauncherPackageThatTamperingBreaks) {
  const fs::path scratch = dir_->path() / "package-check";
  fs::create_directories(scratch);
  // Writes the bytes and the signature to files, then asks the minisign tool to verify them
  // against the identity's update public key. The result is true only on exit status 0.
  auto check = [&](const std::string& bytes, const std::string& signature) {
    test::write_file(scratch / "package", bytes);
    test::write_file(scratch / "package.minisig", signature);
    Result<int> verified = test::run_program(
        {"minisign", "-Vq", "-p", (*identity_ / "update-key" / "key.pub").string(), "-m",
         (scratch / "package").string(), "-x", (scratch / "package.minisig").string()});
    return verified.ok() && *verified == 0;
  };
  const std::string feed_url = origin() + "launcher/latest.json";
  const json::Value feed = parse_json(fetch(feed_url));
  ASSERT_EQ(member(feed, "version")->text, "0.2.0");
  const json::Value& offer = *member(*member(feed, "packages"), "linux-x86_64");
  Result<std::string> decoded = decode_base64(member(offer, "signature")->text);
  ASSERT_TRUE(decoded.ok());
  const std::string signature = *decoded;
  // The signature's trusted comment binds it to this version and platform.
  EXPECT_NE(signature.find("trusted comment: version:0.2.0 platform:linux-x86_64\n"),
            std::string::npos);
  const std::string url = member(offer, "url")->text;

  // Tampering changes only the bytes served. The signature from the feed must then fail to verify,
  // and the feed still offers 0.2.0.
  service_->expect_ok("package tampered");
  EXPECT_FALSE(check(fetch(url), signature));
  EXPECT_EQ(member(parse_json(fetch(feed_url)), "version")->text, "0.2.0");

  service_->expect_ok("package genuine");
  const std::string genuine = fetch(url);
  EXPECT_EQ(genuine, test::read_file(ZELKU_SAMPLE_GAME));
  // The feed gives the size as text, so it is compared with the decimal length of the body.
  EXPECT_EQ(std::to_string(genuine.size()), member(offer, "size")->text);
  EXPECT_TRUE(check(genuine, signature));
  // Served once in full, the package is the newest launcher: the feed offers nothing newer.
  const json::Value after = parse_json(fetch(feed_url));
  EXPECT_EQ(member(after, "version")->text, "0.1.9");
  EXPECT_TRUE(member(after, "packages")->members.empty());
}

TEST_F(DemoService, NewsArticlesNamePicturesOnTheFeedsOrigin) {
  const std::string feed_url = origin() + "news/feed.json";
  // The feed is fetched with the same client settings the installs use.
  const json::Value feed = parse_json(fetch(feed_url));
  EXPECT_EQ(member(feed, "schema")->text, "1");
  const auto& items = member(feed, "items")->items;
  ASSERT_GE(items.size(), 2u);
  // Between two and twelve articles are expected.
  ASSERT_LE(items.size(), 12u);
  Result<Url> base = Url::parse(feed_url);
  ASSERT_TRUE(base.ok());
  for (const json::Value& item : items) {
    // Each image URL is resolved against the feed's URL, as a relative link on a page would be.
    // The result must stay on the service's origin and be served as SVG.
    Result<Url> picture = Url::parse(member(item, "image")->text, &*base);
    ASSERT_TRUE(picture.ok());
    EXPECT_TRUE(picture->serialize().starts_with(origin()));
    std::string type;
    EXPECT_TRUE(fetch(picture->serialize(), &type).starts_with("<svg"));
    EXPECT_EQ(type, "image/svg+xml");
  }
}

TEST_F(DemoService, UnknownCommandsAreRefusedAndHoldWorksOnce) {
  const json::Value unknown = service_->command("launch the rockets");
  // An unknown command still gets an answer line, with ok false.
  EXPECT_FALSE(member(unknown, "ok")->boolean);
  service_->expect_ok("hold");
  // A second hold is refused while the first is still held; release ends it, leaving the service
  // free for other tests.
  EXPECT_FALSE(member(service_->command("hold"), "ok")->boolean);
  service_->expect_ok("release");
}

}  // namespace
