// The two releases of the sample game that the demo service offers. Version 2 differs from
// version 1 in a few small places, so an update downloads only a handful of chunks.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "support/release_builder.hpp"

namespace zelku::demo {

struct SampleReleases {
  test::BuiltRelease v1;
  test::BuiltRelease v2;
  // Chunks (downloadSha256) that v2 has and v1 has not: what an update from v1 must fetch.
  std::set<std::string> new_in_v2;
};

// Writes the chunks of both versions below the builder's server root; no release document yet.
// `game_executable` is the built sample game, installed as the launch entry's executable.
SampleReleases build_sample_releases(test::ReleaseBuilder& builder,
                                     const std::filesystem::path& game_executable);

// Every downloadSha256 of a release, once.
std::set<std::string> chunk_names(const test::BuiltRelease& release);

}  // namespace zelku::demo
