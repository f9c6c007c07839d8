// Build tool: turns the page's production build into the compiled-in AssetTable. Every file is
// stored as one Brotli stream (also where that saves nothing); the script bundle's SHA-256 becomes
// the table's script hash and each HTML page's inline scripts are hashed.
//
//   asset_table_gen <page folder> <output .cpp> <expected file count>
#include <brotli/encode.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "util/base64.hpp"
#include "util/sha256.hpp"

namespace fs = std::filesystem;

namespace {

struct PageFile {
  std::string url_path;
  std::string bytes;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "asset_table_gen: %s\n", message.c_str());
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data())))
    fail("compression failed");
  out.resize(size);
  return out;
}

std::string hash_source(const std::string& bytes) {
  zelku::Sha256 hasher;
  hasher.update(bytes);
  std::array<std::uint8_t, 32> digest = hasher.finish();
  return "'sha256-" +
         zelku::encode_base64({reinterpret_cast<const char*>(digest.data()), digest.size()}) + "'";
}

// The hashes of the inline scripts of one HTML page (scripts without a src attribute).
std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> hashes;
  std::size_t at = 0;
  while ((at = html.find("<script", at)) != std::string::npos) {
    std::size_t tag_end = html.find('>', at);
    if (tag_end == std::string::npos) fail("unterminated script tag");
    std::string tag = html.substr(at, tag_end - at);
    std::size_t close = html.find("</script>", tag_end);
    if (close == std::string::npos) fail("unclosed script element");
    if (tag.find(" src=") == std::string::npos)
      hashes.push_back(hash_source(html.substr(tag_end + 1, close - tag_end - 1)));
    at = close;
  }
  return hashes;
}

std::string cpp_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

void write_bytes(std::ostream& out, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    if (i % 24 == 23) out << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) fail("usage: asset_table_gen <page folder> <output .cpp> <expected count>");
  fs::path root = argv[1];
  std::size_t expected = std::stoul(argv[3]);

  std::vector<PageFile> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = fs::relative(entry.path(), root).generic_string();
    files.push_back({"/" + relative, read_file(entry.path())});
  }
  std::sort(files.begin(), files.end(),
            [](const PageFile& a, const PageFile& b) { return a.url_path < b.url_path; });
  if (files.size() != expected)
    fail("the page build has " + std::to_string(files.size()) + " files, expected " +
         std::to_string(expected));

  std::vector<std::string> bundles;
  std::ostringstream out;
  out << "// Generated from the page's production build. Do not edit.\n"
         "#include \"shell/asset_table.hpp\"\n\nnamespace zelku {\nnamespace {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "const unsigned char file_" << i << "[] = {\n";
    write_bytes(out, compress(files[i].bytes));
    out << "};\n";
    const std::string& path = files[i].url_path;
    if (path.starts_with("/assets/") && path.ends_with(".js"))
      bundles.push_back(hash_source(files[i].bytes));
  }
  if (bundles.size() != 1) fail("expected exactly one script bundle under /assets/");

  out << "const AssetEntry FILES[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "  {" << cpp_text(files[i].url_path) << ", {reinterpret_cast<const char*>(file_" << i
        << "), sizeof(file_" << i << ")}},\n";
  }
  out << "};\n}  // namespace\n\nAssetTable compiled_in_assets() {\n"
      << "  InlineScriptHashes inline_hashes;\n";
  for (const PageFile& file : files) {
    if (!file.url_path.ends_with(".html")) continue;
    out << "  inline_hashes[" << cpp_text(file.url_path) << "] = {";
    for (const std::string& hash : inline_script_hashes(file.bytes)) out << cpp_text(hash) << ",";
    out << "};\n";
  }
  out << "  return AssetTable(FILES, {" << cpp_text(bundles.front())
      << "}, std::move(inline_hashes));\n}\n\n}  // namespace zelku\n";

  std::string text = out.str();
  // Written only when changed, so an unchanged page does not rebuild its users.
  fs::path output = argv[2];
  if (fs::exists(output) && read_file(output) == text) return 0;
  std::ofstream(output, std::ios::binary) << text;
  return 0;
}
