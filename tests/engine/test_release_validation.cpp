/*
 * Tests validate_release and validate_game_path with table-driven cases. Each case starts from a
 * valid manifest built by release_for, applies one change, validates it for the case's platform
 * against a shared config, and compares the rendered error (empty on success) with the expected
 * text. The helpers keep digests, chunk sizes, file sizes and the declared total consistent with
 * each other. That way each case trips only the rule it targets. The last test pairs two broken
 * rules per case to fix the order in which the validator reports failures.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/launcher_config.hpp"
#include "engine/release_validation.hpp"
#include "support/release_builder.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

constexpr const char* linux_key = "linux-x86_64";
// Per-platform executable paths. release_for picks one by the platform key's prefix, and
// test_config registers the macOS and Windows ones, so the launch-entry rule finds a matching file
// on each platform.
constexpr const char* linux_game = "Myrrow Zelku.x86_64";
constexpr const char* macos_game = "Myrrow Zelku.app/Contents/MacOS/Myrrow Zelku";
constexpr const char* windows_game = "Myrrow Zelku.exe";

// Adds macOS and Windows entries, plus linux-unsafe, whose configured executable climbs out of the
// game folder so the launch check has a bad configured path to report.
ReleaseConfig test_config() {
  ReleaseConfig config = test::sample_release_config();
  config.platforms["macos-x86_64"] = Launch{macos_game, {}};
  config.platforms["windows-x86_64"] = Launch{windows_game, {}};
  config.platforms["linux-unsafe"] = Launch{"../game", {}};
  return config;
}

// A raw chunk is served exactly as stored: its download digest and size equal its content digest
// and size, as the raw-chunk rule requires. For "game" both sizes are 4.
Chunk raw_chunk(const std::string& content) {
  const std::string digest = sha256_hex(content);
  return Chunk{digest, content.size(), ChunkEncoding::raw, digest, content.size()};
}

// The served digest hashes a prefixed string, so it differs from the stored digest, and the caller
// picks served_size. Valid cases keep it between 1 and the stored size; "packed!" stores 7 bytes
// and serves 4.
Chunk zstd_chunk(const std::string& content, std::uint64_t served_size) {
  return Chunk{sha256_hex(content), content.size(), ChunkEncoding::zstd,
               sha256_hex("served " + content), served_size};
}

// The file size starts at 0 and becomes the sum of its chunk sizes, so the file-size rule passes.
// The placeholder digest is 64 lowercase hex characters, which the checksum rule accepts.
GameFile file_of(const std::string& path, std::vector<Chunk> chunks, bool executable = false) {
  GameFile file{path, 0, std::string(64, 'f'), executable, std::move(chunks)};
  for (const Chunk& chunk : file.chunks) file.size += chunk.size;
  return file;
}

// Re-derives totalBytes from the files. Every change to files needs this call, or the release-size
// rule fires instead of the rule the case targets.
void recount(Manifest& manifest) {
  manifest.totalBytes = 0;
  for (const GameFile& file : manifest.files) manifest.totalBytes += file.size;
}

// A valid release for `platform` whose game executable is the configured one.
Manifest release_for(const std::string& platform = linux_key) {
  // The base release totals 16 bytes: the 4-byte game file plus 5 raw and 7 stored bytes of
  // level.pak. Two files and two directories with no links make 4 entries.
  Manifest manifest;
  manifest.schema = 2;
  manifest.gameId = "myrrowzelku";
  manifest.platform = platform;
  manifest.channel = "stable";
  manifest.version = "1.0.0";
  manifest.sequence = 1;
  manifest.notes = "notes";
  // Any key not starting with macos or windows, including linux-aarch64 and linux-unsafe, gets the
  // Linux name.
  const std::string game = platform.starts_with("macos")     ? macos_game
                           : platform.starts_with("windows") ? windows_game
                                                             : linux_game;
  manifest.files = {file_of(game, {raw_chunk("game")}, true),
                    file_of("data/level.pak", {raw_chunk("level"), zstd_chunk("packed!", 4)})};
  // "empty" holds no files, so an empty listed directory is valid; the collision tests also reuse
  // it against a link named EMPTY.
  manifest.directories = {"data", "empty"};
  manifest.links = {};
  recount(manifest);
  return manifest;
}

using Change = std::function<void(Manifest&)>;

// One row for run_cases: the change applied to the base release, the exact rendered error
// expected, and the platform key used both to build the release and to validate it.
struct Case {
  std::string name;
  Change change;
  std::string expected;  // empty: the release is valid
  std::string platform = linux_key;
};

// The file's content is its own path, so distinct paths get distinct chunk digests; the total is
// recounted afterwards.
void add_file(Manifest& manifest, const std::string& path) {
  manifest.files.push_back(file_of(path, {raw_chunk(path)}));
  recount(manifest);
}

// The config is built once and shared, but each case gets a fresh manifest so changes never leak
// between rows. The case name is streamed into the failure message to identify the failing row.
void run_cases(const std::vector<Case>& cases) {
  const ReleaseConfig config = test_config();
  for (const Case& c : cases) {
    Manifest manifest = release_for(c.platform);
    c.change(manifest);
    const Status status = validate_release(manifest, config, c.platform);
    EXPECT_EQ(status.ok() ? "" : status.error().render(), c.expected) << c.name;
  }
}

// Each platform's base release uses its own executable path, so this confirms release_for agrees
// with test_config.
TEST(ValidateRelease, AcceptsTheBaseReleaseOnEveryConfiguredPlatform) {
  run_cases({{"linux", [](Manifest&) {}, ""},
             {"macos", [](Manifest&) {}, "", "macos-x86_64"},
             {"windows", [](Manifest&) {}, "", "windows-x86_64"}});
}

TEST(ValidateRelease, ChecksIdentityAndMetadata) {
  const std::string mismatch = "This release does not match this launcher, platform or channel.";
  const std::string metadata = "Invalid release metadata.";
  // Limits are probed at their boundaries: an 80-byte version and 100000-byte notes pass, and one
  // more byte fails. Channel comparison is case-sensitive, and the sequence must be nonzero with
  // no upper bound.
  run_cases({
      {"schema 1", [](Manifest& m) { m.schema = 1; }, mismatch},
      {"schema 3", [](Manifest& m) { m.schema = 3; }, mismatch},
      {"other game", [](Manifest& m) { m.gameId = "othergame"; }, mismatch},
      {"other platform", [](Manifest& m) { m.platform = "macos-x86_64"; }, mismatch},
      {"channel differs in case", [](Manifest& m) { m.channel = "Stable"; }, mismatch},
      {"identity before metadata",
       [](Manifest& m) {
         // A wrong channel plus a zero sequence yields the mismatch message, so identity is
         // checked before metadata.
         m.channel = "beta";
         m.sequence = 0;
       },
       mismatch},
      {"sequence 0", [](Manifest& m) { m.sequence = 0; }, metadata},
      {"empty version", [](Manifest& m) { m.version.clear(); }, metadata},
      {"version of 80 bytes", [](Manifest& m) { m.version = std::string(80, 'v'); }, ""},
      {"version of 81 bytes", [](Manifest& m) { m.version = std::string(81, 'v'); }, metadata},
      {"notes of 100000 bytes", [](Manifest& m) { m.notes = std::string(100'000, 'n'); }, ""},
      {"notes of 100001 bytes", [](Manifest& m) { m.notes = std::string(100'001, 'n'); }, metadata},
      {"largest sequence", [](Manifest& m) { m.sequence = UINT64_MAX; }, ""},
  });
}

TEST(ValidateRelease, LimitsEntriesAndTotalSize) {
  // Rebuilds the directory list until files, links and directories add up to exactly `entries`.
  // With the base two files and no links, 100000 entries means 99998 directories.
  auto fill_directories = [](std::size_t entries) {
    return [entries](Manifest& m) {
      const std::size_t others = m.files.size() + m.links.size();
      m.directories.clear();
      for (std::size_t i = 0; m.directories.size() + others < entries; ++i) {
        m.directories.push_back("d" + std::to_string(i));
      }
    };
  };
  // Thirty-two thousand references to one 2 MiB chunk make exactly 2^36 bytes.
  auto total_of = [](std::uint64_t extra) {
    return [extra](Manifest& m) {
      const Chunk big{std::string(64, 'a'), MAX_CHUNK_SIZE, ChunkEncoding::raw,
                      std::string(64, 'a'), MAX_CHUNK_SIZE};
      // MAX_RELEASE_BYTES / MAX_CHUNK_SIZE copies of one consistent raw chunk fill the file to
      // exactly the limit. Repeating a chunk is allowed, as the chunk tests show.
      m.files[0].chunks.assign(MAX_RELEASE_BYTES / MAX_CHUNK_SIZE, big);
      if (extra > 0) m.files[0].chunks.push_back(raw_chunk(std::string(extra, 'x')));
      // Set by hand because file_of is bypassed here. It still equals the chunk sum, since the
      // extra raw chunk holds `extra` bytes.
      m.files[0].size = MAX_RELEASE_BYTES + extra;
      // Drops level.pak so the total is exactly the limit plus `extra`. files[0] stays the
      // executable, so the launch entry remains valid.
      m.files.resize(1);
      recount(m);
    };
  };
  run_cases({
      {"100000 entries", fill_directories(100'000), ""},
      {"100001 entries", fill_directories(100'001), "Release contains too many entries."},
      {"exactly 64 GB", total_of(0), ""},
      {"one byte more", total_of(1), "Release exceeds the 64 GB limit."},
      {"declared over the limit before paths are read",
       [](Manifest& m) {
         // The declared total is over the limit while a directory path is unsafe. The size message
         // shows the declared total is checked before any path is read.
         m.totalBytes = MAX_RELEASE_BYTES + 1;
         m.directories.push_back("../x");
       },
       "Release exceeds the 64 GB limit."},
  });
}

TEST(ValidateRelease, RefusesCollidingNamesByTheirLowercaseForm) {
  // The message names the later of the two entries exactly as written, not lowercased, as "EMPTY"
  // shows. Files come before directories, and directories before links.
  const std::string colliding = "Release contains colliding file names: ";
  run_cases({
      {"directory after file",
       [](Manifest& m) {
         add_file(m, "Game/Data.pak");
         m.directories.push_back("game/data.pak");
       },
       colliding + "game/data.pak"},
      {"same file twice", [](Manifest& m) { add_file(m, "data/level.pak"); },
       colliding + "data/level.pak"},
      {"link after directory",
       [](Manifest& m) {
         m.links.push_back({"EMPTY", "data"});
       },
       colliding + "EMPTY"},
      {"sharp s is not folded",
       [](Manifest& m) {
         // Per the case name, lowercasing does not expand this letter into a two-letter form, so
         // the two names stay distinct.
         add_file(m,
                  "Stra\xc3\x9f"
                  "e");
         add_file(m, "STRASSE");
       },
       ""},
      {"dotted capital I lowers to two characters",
       [](Manifest& m) {
         // Per the case name, the first name lowers to the same characters as the second, so they
         // collide and the second is reported.
         add_file(m, "\xc4\xb0.txt");
         add_file(m, "i\xcc\x87.txt");
       },
       colliding + "i\xcc\x87.txt"},
      {"final sigma",
       [](Manifest& m) {
         // Per the case name, the upper-case name's last letter lowers to the form the second name
         // ends with, so the two collide.
         add_file(m, "\xce\x9f\xce\x94\xce\x9f\xce\xa3");
         add_file(m, "\xce\xbf\xce\xb4\xce\xbf\xcf\x82");
       },
       colliding + "\xce\xbf\xce\xb4\xce\xbf\xcf\x82"},
      {"medial sigma is not final",
       [](Manifest& m) {
         // Ending the lowercase name in the form the case name calls medial gives no collision, so
         // the two lowercase forms are kept apart.
         add_file(m, "\xce\x9f\xce\x94\xce\x9f\xce\xa3");
         add_file(m, "\xce\xbf\xce\xb4\xce\xbf\xcf\x83");
       },
       ""},
      {"Cyrillic",
       [](Manifest& m) {
         // Lowering applies beyond Latin letters: these upper- and lower-case names collide.
         add_file(m, "\xd0\x9c\xd0\x98\xd0\xa0");
         add_file(m, "\xd0\xbc\xd0\xb8\xd1\x80");
       },
       colliding + "\xd0\xbc\xd0\xb8\xd1\x80"},
  });
}

TEST(ValidateRelease, RefusesPathsBelowFilesOrLinks) {
  const std::string traverses = "A release path traverses a file or symbolic link.";
  run_cases({
      {"file below file",
       [](Manifest& m) {
         // A file named bin cannot also act as the folder holding bin/tool.
         add_file(m, "bin");
         add_file(m, "bin/tool");
       },
       traverses},
      {"file below link in another case",
       [](Manifest& m) {
         // The link is reached through an upper-case prefix, so ancestors are matched
         // case-insensitively as well.
         m.links.push_back({"lib", "data"});
         add_file(m, "LIB/x.so");
       },
       traverses},
      {"directory below file",
       [](Manifest& m) {
         add_file(m, "a");
         // Every ancestor is checked, not only the parent: a/b/c lies below the file a two levels
         // up.
         m.directories.push_back("a/b/c");
       },
       traverses},
      {"unlisted ancestors are allowed", [](Manifest& m) { add_file(m, "Data2/sub/a.bin"); }, ""},
      {"listed directory ancestor",
       [](Manifest& m) {
         // A listed directory may differ in case from a path that descends into it; only files and
         // links block descent.
         m.directories.push_back("Tools");
         add_file(m, "tools/a.bin");
       },
       ""},
  });
}

TEST(ValidateRelease, ChecksFilesAndChunksInOrder) {
  const std::string chunk_fault = "Invalid release chunk size or checksum.";
  // Appends extra.bin holding just this chunk and recounts, so only chunk rules can fail.
  auto with_chunk = [](Chunk chunk) {
    return [chunk](Manifest& m) {
      m.files.push_back(file_of("extra.bin", {chunk}));
      recount(m);
    };
  };
  Chunk upper = raw_chunk("u");
  // Digests must be lowercase hex, so an upper-case first character in both digests is refused.
  upper.sha256[0] = 'A';
  upper.downloadSha256[0] = 'A';
  Chunk empty = raw_chunk("e");
  empty.size = empty.downloadSize = 0;
  Chunk oversized = raw_chunk("o");
  oversized.size = oversized.downloadSize = MAX_CHUNK_SIZE + 1;
  // Declared sizes are judged, not content. A one-byte string declared at MAX_CHUNK_SIZE passes,
  // while one byte more fails.
  Chunk largest = raw_chunk("l");
  largest.size = largest.downloadSize = MAX_CHUNK_SIZE;
  // A compressed chunk must serve at least one byte and no more than it stores: "abc" served at 4
  // fails, and at 3 passes.
  Chunk nothing_served = zstd_chunk("n", 0);
  // A raw chunk must keep its download size and digest equal to the stored ones; breaking either
  // gives the uncompressed-metadata message.
  Chunk raw_resized = raw_chunk("raw");
  raw_resized.downloadSize = 2;
  Chunk raw_renamed = raw_chunk("raw");
  raw_renamed.downloadSha256 = sha256_hex("other");
  Chunk short_digest = raw_chunk("s");
  short_digest.sha256.pop_back();
  short_digest.downloadSha256.pop_back();

  run_cases({
      {"upper-case file checksum", [](Manifest& m) { m.files[1].sha256[3] = 'A'; },
       "Invalid file checksum."},
      {"short file checksum", [](Manifest& m) { m.files[1].sha256.pop_back(); },
       "Invalid file checksum."},
      {"upper-case chunk checksum", with_chunk(upper), chunk_fault},
      {"63-character chunk checksum", with_chunk(short_digest), chunk_fault},
      {"empty chunk", with_chunk(empty), chunk_fault},
      {"chunk above 2 MiB", with_chunk(oversized), chunk_fault},
      {"chunk of 2 MiB", with_chunk(largest), ""},
      {"nothing served", with_chunk(nothing_served), chunk_fault},
      {"zstd chunk served larger than stored", with_chunk(zstd_chunk("abc", 4)), chunk_fault},
      {"zstd chunk served at its stored size", with_chunk(zstd_chunk("abc", 3)), ""},
      {"raw chunk served at another size", with_chunk(raw_resized),
       "Invalid uncompressed chunk metadata."},
      {"raw chunk served under another name", with_chunk(raw_renamed),
       "Invalid uncompressed chunk metadata."},
      {"same chunk in several files and places",
       [](Manifest& m) {
         // The same chunk may repeat within a file and across files when all its metadata agrees.
         m.files.push_back(file_of("copy.bin", {raw_chunk("game"), raw_chunk("game")}));
         recount(m);
       },
       ""},
      {"same digest, other served size",
       [](Manifest& m) {
         // This has the same stored digest as level.pak's second chunk but is served at 5 instead
         // of 4. Metadata for one stored digest must agree across every use.
         m.files.push_back(file_of("copy.bin", {zstd_chunk("packed!", 5)}));
         recount(m);
       },
       "Conflicting chunk metadata."},
      {"other digest, same served name",
       [](Manifest& m) {
         Chunk chunk = zstd_chunk("different", 4);
         // Reusing level.pak's served digest for different content trips the download-side check
         // instead.
         chunk.downloadSha256 = m.files[1].chunks[1].downloadSha256;
         m.files.push_back(file_of("copy.bin", {chunk}));
         recount(m);
       },
       "Conflicting download metadata."},
      {"file size differs from its chunks", [](Manifest& m) { m.files[1].size += 1; },
       "File size does not match its chunks."},
      {"file without chunks and size 0",
       [](Manifest& m) { m.files.push_back(file_of("empty.txt", {})); }, ""},
      {"file without chunks and size 1",
       [](Manifest& m) {
         // An empty chunk list sums to 0, so a declared size of 1 disagrees.
         m.files.push_back(file_of("empty.txt", {}));
         m.files.back().size = 1;
         recount(m);
       },
       "File size does not match its chunks."},
      {"total not the sum", [](Manifest& m) { m.totalBytes -= 1; },
       "Release size is inconsistent."},
      {"files are judged in order",
       [](Manifest& m) {
         // Both files are broken, but the first file's error is reported, so files are validated
         // one at a time in list order.
         m.files[0].size += 1;
         m.files[1].sha256 = "bad";
       },
       "File size does not match its chunks."},
  });
}

TEST(ValidateRelease, KeepsLinksInsideTheGameFolder) {
  auto link = [](std::string path, std::string target) {
    return [path, target](Manifest& m) { m.links.push_back({path, target}); };
  };
  // Targets resolve from the link's own folder: bin/run with ../lib/tool stays inside, but
  // ../../outside climbs past the root. From a root link, data/../../x first descends and then
  // ends one level above the root. Targets need not exist.
  run_cases({
      {"escape", link("bin/run", "../../outside"), "Symbolic link escapes the game directory."},
      {"sibling folder", link("bin/run", "../lib/tool"), ""},
      {"dot components", link("bin/run", "./.././data/./level.pak"), ""},
      {"escape after descending", link("run", "data/../../x"),
       "Symbolic link escapes the game directory."},
      {"dangling target allowed", link("run", "missing/file"), ""},
      {"trailing slash", link("run", "core/"), "Invalid game file path."},
      {"double slash", link("run", "core//x"), "Invalid game file path."},
      {"colon", link("run", "c:game"), "Unsafe symbolic link."},
      {"absolute", link("run", "/usr/bin/env"), "Unsafe symbolic link."},
      {"backslash", link("run", "..\\x"), "Unsafe symbolic link."},
      {"empty target", link("run", ""), "Unsafe symbolic link."},
      {"reserved component named alone", link("run", "data/aux.txt"),
       "Reserved game file name: aux.txt"},
      {"unsafe component named alone", link("run", "data/x?"), "Unsafe game file name: x?"},
      {"windows refuses links first", link("run", "../../outside"),
       "Windows releases must not contain symbolic links.", "windows-x86_64"},
      {"macos allows links", link("run", "data"), "", "macos-x86_64"},
  });
}

TEST(ValidateRelease, RequiresTheLaunchEntry) {
  // Removes files[0], the executable, and recounts so that only the launch-entry rule can fail.
  auto remove_game = [](Manifest& m) {
    m.files.erase(m.files.begin());
    recount(m);
  };
  // linux-aarch64 has no config entry. release_for still builds a Linux release for it, so only
  // the platform lookup fails. For linux-unsafe, the configured path itself is validated and
  // quoted.
  run_cases({
      {"unsupported platform", [](Manifest&) {}, "This platform is not supported by this game.",
       "linux-aarch64"},
      {"unsafe configured executable", [](Manifest&) {}, "Unsafe game file path: ../game",
       "linux-unsafe"},
      {"executable only as a link",
       [&](Manifest& m) {
         // The executable must be a regular file; a link or directory at that path does not count.
         remove_game(m);
         m.links.push_back({linux_game, "data/level.pak"});
       },
       "Release is missing the game executable."},
      {"executable only as a directory",
       [&](Manifest& m) {
         remove_game(m);
         m.directories.push_back(linux_game);
       },
       "Release is missing the game executable."},
      {"executable in another case",
       [&](Manifest& m) {
         remove_game(m);
         // Unlike the collision check, the executable lookup is case-sensitive, so a lowercase
         // copy is not found.
         m.files.push_back(file_of("myrrow zelku.x86_64", {raw_chunk("g")}, true));
         recount(m);
       },
       "Release is missing the game executable."},
      {"linux game not executable", [](Manifest& m) { m.files[0].executable = false; },
       "The Linux game is not executable."},
      {"macos game not executable", [](Manifest& m) { m.files[0].executable = false; },
       "The macOS game is not executable.", "macos-x86_64"},
      {"windows game needs no flag", [](Manifest& m) { m.files[0].executable = false; }, "",
       "windows-x86_64"},
  });
}

struct PathCase {
  std::string path;
  std::string expected;  // empty: accepted
};

TEST(ValidateGamePath, AppliesEveryRuleWithItsMessage) {
  const std::string invalid = "Invalid game file path.";
  const std::string unsafe_path = "Unsafe game file path: ";
  const std::string unsafe_name = "Unsafe game file name: ";
  const std::string reserved = "Reserved game file name: ";
  // "d/" plus 218 characters makes a 220-character path, which passes; one more character is
  // refused.
  const std::string long_path = "d/" + std::string(218, 'x');
  // Reserved device names match regardless of ASCII case and with any extension, as NUL.tar.gz
  // shows. com0 is reserved, while com10, com, lpt, auxiliary.txt and a leading-dot .con pass.
  const PathCase cases[] = {
      {"data/level.pak", ""},
      {"", invalid},
      {long_path, ""},
      {long_path + "x", invalid},
      {"a\xff", invalid},         // not UTF-8
      {"cafe\xcc\x81", invalid},  // decomposed é
      {"caf\xc3\xa9", ""},
      {"a/./b", unsafe_path + "a/./b"},
      {"a//b", unsafe_path + "a//b"},
      {"/a", unsafe_path + "/a"},
      {"a/", unsafe_path + "a/"},
      {"..", unsafe_path + ".."},
      {"a/../b", unsafe_path + "a/../b"},
      {"readme.", unsafe_name + "readme."},
      {"dir /x", unsafe_name + "dir /x"},
      {"a:b", unsafe_name + "a:b"},
      {"a\\b", unsafe_name + "a\\b"},
      {"a<b", unsafe_name + "a<b"},
      {"a>b", unsafe_name + "a>b"},
      {"a\"b", unsafe_name + "a\"b"},
      {"a|b", unsafe_name + "a|b"},
      {"a?b", unsafe_name + "a?b"},
      {"a*b", unsafe_name + "a*b"},
      {"a\tb", unsafe_name + "a\tb"},
      {std::string("a\0b", 3), unsafe_name + std::string("a\0b", 3)},
      {"a\x7f"
       "b",
       unsafe_name + "a\x7f"
                     "b"},
      {"a\xc2\x85"
       "b",
       unsafe_name + "a\xc2\x85"
                     "b"},  // NEXT LINE, a C1 control
      {"a\xc2\xa0"
       "b",
       ""},  // NO-BREAK SPACE is allowed
      {"\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x8e\xae", ""},
      {"aux.txt", reserved + "aux.txt"},
      {"Lpt1", reserved + "Lpt1"},
      {"sub/COM9.dll", reserved + "sub/COM9.dll"},
      {"com0", reserved + "com0"},
      {"NUL.tar.gz", reserved + "NUL.tar.gz"},
      {"auxiliary.txt", ""},
      {".con", ""},
      {"com10", ""},
      {"com", ""},
      {"lpt", ""},
      {"co\xe1\xb9\x85", ""},  // non-ASCII letters are not folded for the device check
      // Each component passes every check before the next is looked at.
      {"aux/..", reserved + "aux/.."},
      {"../aux", unsafe_path + "../aux"},
      {"a./b:", unsafe_name + "a./b:"},
  };
  // Messages quote the whole path, not just the failing component, as sub/COM9.dll shows.
  for (const PathCase& c : cases) {
    const Status status = validate_game_path(c.path);
    EXPECT_EQ(status.ok() ? "" : status.error().render(), c.expected) << c.path;
  }
}

TEST(ValidateRelease, ReportsPathRulesForEveryKindOfEntry) {
  run_cases({
      {"file", [](Manifest& m) { add_file(m, "a//b"); }, "Unsafe game file path: a//b"},
      {"directory", [](Manifest& m) { m.directories.push_back("prn"); },
       "Reserved game file name: prn"},
      {"link",
       [](Manifest& m) {
         m.links.push_back({"x.", "data"});
       },
       "Unsafe game file name: x."},
      {"files before directories",
       [](Manifest& m) {
         // Both entries are bad, but the file error is reported, so files are checked before
         // directories.
         m.directories.push_back("prn");
         add_file(m, "a//b");
       },
       "Unsafe game file path: a//b"},
  });
}

// Each case breaks two rules; the earlier rule must answer.
TEST(ValidateRelease, AnswersWithTheFirstFailingRuleInOrder) {
  // MAX_RELEASE_ENTRIES directories on top of the base four entries always exceed the entry limit.
  auto add_directories = [](Manifest& m, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) m.directories.push_back("d" + std::to_string(i));
  };
  auto add_file_with_chunk = [](Manifest& m, Chunk chunk) {
    m.files.push_back(file_of("extra.bin", {std::move(chunk)}));
    recount(m);
  };
  run_cases({
      {"metadata before the entry limit",
       [&](Manifest& m) {
         m.version.clear();
         add_directories(m, MAX_RELEASE_ENTRIES);
       },
       "Invalid release metadata."},
      {"entry limit before the size limit",
       [&](Manifest& m) {
         add_directories(m, MAX_RELEASE_ENTRIES);
         m.totalBytes = MAX_RELEASE_BYTES + 1;
       },
       "Release contains too many entries."},
      {"collision before traversal",
       [](Manifest& m) {
         add_file(m, "bin");
         add_file(m, "bin/tool");
         // BIN collides with the file bin, and bin/tool also passes through that file; the
         // collision answers first.
         m.directories.push_back("BIN");
       },
       "Release contains colliding file names: BIN"},
      {"traversal before file rules",
       [](Manifest& m) {
         add_file(m, "bin");
         add_file(m, "bin/tool");
         // A bad file checksum loses to the traversal, so path structure is checked before
         // per-file rules.
         m.files[1].sha256 = "bad";
       },
       "A release path traverses a file or symbolic link."},
      {"file checksum before its chunks",
       [&](Manifest& m) {
         Chunk empty = raw_chunk("e");
         empty.size = empty.downloadSize = 0;
         add_file_with_chunk(m, empty);
         // The chunk is also empty, yet the file checksum answers, so a file's own digest is
         // checked before its chunks.
         m.files.back().sha256 = "bad";
       },
       "Invalid file checksum."},
      {"chunk rules before the file's size",
       [&](Manifest& m) {
         Chunk empty = raw_chunk("e");
         empty.size = empty.downloadSize = 0;
         add_file_with_chunk(m, empty);
         // Both the zero-size chunk and the declared size 7 are wrong; recount keeps the total
         // consistent so only these two compete.
         m.files.back().size = 7;
         recount(m);
       },
       "Invalid release chunk size or checksum."},
      {"chunk table before download table",
       [&](Manifest& m) {
         // A copy of level.pak's compressed chunk served one byte smaller (3) conflicts in both
         // the stored-digest and the served-digest metadata. The stored-digest conflict is
         // reported.
         Chunk both = m.files[1].chunks[1];
         both.downloadSize -= 1;
         add_file_with_chunk(m, both);
       },
       "Conflicting chunk metadata."},
      {"release total before links",
       [](Manifest& m) {
         // A wrong total and an escaping link together report the total, so the release total is
         // checked before links.
         m.totalBytes -= 1;
         m.links.push_back({"run", "../x"});
       },
       "Release size is inconsistent."},
      {"links before the launch entry",
       [](Manifest& m) {
         // With the executable gone and an escaping link present, the link error answers first.
         m.files.erase(m.files.begin());
         recount(m);
         m.links.push_back({"run", "../x"});
       },
       "Symbolic link escapes the game directory."},
      {"windows links before the launch entry",
       [](Manifest& m) {
         // On Windows even a link pointing inside the folder is refused, and that still comes
         // ahead of the missing executable.
         m.files.erase(m.files.begin());
         recount(m);
         m.links.push_back({"run", "data"});
       },
       "Windows releases must not contain symbolic links.", "windows-x86_64"},
  });
}

}  // namespace
}  // namespace zelku::engine
