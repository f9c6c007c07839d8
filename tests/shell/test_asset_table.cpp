/*
 * Checks the table of page files compiled into the shell: its set of paths and their naming,
 * lookups by exact path only, the single script hash offered for the page policy, and that a
 * damaged compressed entry gives no file. The helpers work out the expected "'sha256-<base64>'"
 * source of a bundle, find the main script bundle by its "/assets/index-*.js" path, and check the
 * hashed naming of asset paths. The last test builds its own table from Brotli streams, and get()
 * must return the original bytes for an intact one.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "shell/asset_table.hpp"
#include "util/base64.hpp"
#include "util/sha256.hpp"

namespace {

// A 32-byte digest is 44 base64 characters, so with the quotes and "sha256-" the result is 53
// characters long.
std::string script_source_of(const std::string& bytes) {
  zelku::Sha256 hasher;
  hasher.update(bytes);
  std::array<std::uint8_t, 32> digest = hasher.finish();
  return "'sha256-" +
         zelku::encode_base64({reinterpret_cast<const char*>(digest.data()), digest.size()}) + "'";
}

// The first path in paths() order that matches is returned; an empty string means no bundle, which
// the tests treat as a failure.
std::string bundle_path(const zelku::AssetTable& table) {
  for (std::string_view path : table.paths())
    if (path.starts_with("/assets/index-") && path.ends_with(".js")) return std::string(path);
  return {};
}

// "/assets/<name>-<8-character hash>.<js|css|png|svg|woff2>", the form the page build gives.
bool is_hashed_asset(std::string_view path) {
  constexpr std::string_view prefix = "/assets/";
  if (!path.starts_with(prefix)) return false;
  // The hash may itself hold a '-', so it is the eight characters before the extension.
  const std::size_t dot = path.rfind('.');
  // The check needs dot to be at least 18, so the name before the dash has one character or more:
  // in "/assets/a-abcdefgh.js" the dot is at 18 and the dash at 9.
  if (dot == std::string_view::npos || dot < prefix.size() + 10) return false;
  const std::size_t dash = dot - 9;
  if (path[dash] != '-') return false;
  const std::string_view name = path.substr(prefix.size(), dash - prefix.size());
  const std::string_view hash = path.substr(dash + 1, dot - dash - 1);
  const std::string_view extension = path.substr(dot + 1);
  const auto in = [](std::string_view text, auto allowed) {
    return std::all_of(text.begin(), text.end(), allowed);
  };
  const bool name_ok =
      in(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
  const bool hash_ok = hash.size() == 8 && in(hash, [](char c) {
                         return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
                       });
  return name_ok && hash_ok &&
         (extension == "js" || extension == "css" || extension == "png" || extension == "svg" ||
          extension == "woff2");
}

TEST(AssetTable, HoldsThePagesTwentyThreeFiles) {
  zelku::AssetTable table = zelku::compiled_in_assets();
  std::vector<std::string_view> paths = table.paths();
  // 23 paths: index.html and the notices file are unhashed, and every other path must be a hashed
  // asset, 16 of them fonts.
  ASSERT_EQ(paths.size(), 23u);
  int fonts = 0;
  for (std::string_view path : paths) {
    SCOPED_TRACE(std::string(path));
    if (path == "/index.html" || path == "/THIRD_PARTY_NOTICES.txt") continue;
    EXPECT_TRUE(is_hashed_asset(path));
    if (path.ends_with(".woff2")) ++fonts;
  }
  EXPECT_EQ(fonts, 16);
  EXPECT_FALSE(bundle_path(table).empty());

  std::optional<std::string> index = table.get("/index.html");
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->starts_with("<!doctype html>") || index->starts_with("<!DOCTYPE html>"));
  EXPECT_NE(index->find(bundle_path(table)), std::string::npos);
  // The index page gets no inline hashes, so the bundle hash is the only extra script source.
  EXPECT_EQ(table.inline_hashes("/index.html"), std::vector<std::string>{});
}

TEST(AssetTable, LooksUpExactPathsOnly) {
  zelku::AssetTable table = zelku::compiled_in_assets();
  // Lookups add no leading '/', fold no case, and drop no trailing or doubled slash, and "/" is
  // not mapped to the index.
  for (const char* missing : {"index.html", "/INDEX.html", "/Index.html", "/index.html/", "/",
                              "/assets/flags/en.svg", "//index.html", ""})
    EXPECT_FALSE(table.get(missing)) << missing;
  std::vector<std::string_view> paths = table.paths();
  bool pt = false, pt_br = false;
  for (std::string_view path : paths) {
    // "pt-" also starts "pt-br-", so both must be told apart, and the table has to hold a file for
    // each.
    pt = pt || (path.starts_with("/assets/pt-") && !path.starts_with("/assets/pt-br-"));
    pt_br = pt_br || path.starts_with("/assets/pt-br-");
  }
  EXPECT_TRUE(pt);
  EXPECT_TRUE(pt_br);
}

TEST(AssetTable, ScriptHashIsTheBundlesDigest) {
  zelku::AssetTable table = zelku::compiled_in_assets();
  std::string path = bundle_path(table);
  std::optional<std::string> bundle = table.get(path);
  ASSERT_TRUE(bundle);
  ASSERT_EQ(table.script_hashes().size(), 1u);
  EXPECT_EQ(table.script_hashes()[0].size(), 53u);
  EXPECT_EQ(table.script_hashes()[0], script_source_of(*bundle));

  // The stored bundle is byte for byte the page build's file.
  std::ifstream built(std::string(PAGE_BUILD_DIR) + path, std::ios::binary);
  std::string on_disk{std::istreambuf_iterator<char>(built), std::istreambuf_iterator<char>()};
  EXPECT_EQ(on_disk, *bundle);
}

TEST(AssetTable, DamagedStreamGivesNoFileAtAll) {
  std::optional<std::string> bundle =
      zelku::compiled_in_assets().get(bundle_path(zelku::compiled_in_assets()));
  ASSERT_TRUE(bundle);
  // The buffer is sized for the worst case and then cut down to the length the encoder reports.
  std::string good(BrotliEncoderMaxCompressedSize(bundle->size()), '\0');
  std::size_t size = good.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, bundle->size(),
                                    reinterpret_cast<const std::uint8_t*>(bundle->data()), &size,
                                    reinterpret_cast<std::uint8_t*>(good.data())));
  good.resize(size);

  // The damaged inputs are a stream cut at a third, a stream one byte short, a complete stream
  // followed by an extra byte, an empty entry and plain text; get() must give nothing for each of
  // them rather than partial output.
  const std::string cut_early = good.substr(0, good.size() / 3);
  const std::string cut_late = good.substr(0, good.size() - 1);
  const std::string trailing = good + "x";
  const std::string garbage = "not a brotli stream at all";
  const zelku::AssetEntry entries[] = {
      {"/cut-early", cut_early}, {"/cut-late", cut_late}, {"/empty", ""},
      {"/garbage", garbage},     {"/good", good},         {"/trailing", trailing}};
  zelku::AssetTable table(entries, {}, {});
  EXPECT_EQ(table.get("/good"), bundle);
  for (const char* damaged : {"/cut-early", "/cut-late", "/empty", "/garbage", "/trailing"})
    EXPECT_FALSE(table.get(damaged)) << damaged;
}

}  // namespace
