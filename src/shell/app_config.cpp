/*
 * Builds the AppConfig from constant texts and the compiled-in launcher configuration document.
 * The page's security policy gains the release server's origin only when the document names an
 * https base URL, and the updater plugin's settings are added only when the document has a
 * launcherUpdate section. The document is read twice, once in release_origin_of and once in
 * build_app_config, so a document that fails to read yields a config with neither. A constant that
 * fails to parse aborts the program instead of returning an error.
 */
#include "shell/app_config.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/launcher_config.hpp"
#include "util/json_writer.hpp"
#include "util/url.hpp"

namespace zelku {

namespace {

// Constant texts that fail to parse are a fault of the program itself, not of its input.
[[noreturn]] void constant_broken(std::string_view what, const LauncherError& error) {
  // Prints the name of the broken constant with the rendered error, then aborts without unwinding.
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(),
               error.render().c_str());
  std::abort();
}

constexpr std::string_view DEVELOPMENT_ADDRESS = "http://localhost:1420";

}  // namespace

std::string content_security_policy(std::optional<std::string_view> release_origin,
                                    std::string_view ipc_origin) {
  std::string policy = "default-src 'self'; img-src 'self' data:";
  // The origin lands inside img-src, before the semicolon that ends it, and nowhere else.
  if (release_origin) policy.append(" ").append(*release_origin);
  policy.append("; style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src ipc: ");
  policy.append(ipc_origin);
  policy.append("; object-src 'none'; frame-src 'none'");
  return policy;
}

std::string policy_with_script_sources(std::string_view policy,
                                       const std::vector<std::string>& sources) {
  std::string out(policy);
  if (sources.empty()) return out;
  constexpr std::string_view directive = "script-src ";
  // Only the first "script-src " is found, and the trailing space keeps a longer directive name
  // from matching; a policy without it comes back unchanged.
  std::size_t start = out.find(directive);
  if (start == std::string::npos) return out;
  std::size_t end = out.find(';', start);
  // When script-src is the last directive, the sources go at the very end of the text.
  if (end == std::string::npos) end = out.size();
  std::string extra;
  for (const std::string& source : sources) extra.append(" ").append(source);
  // For example, sources {A, B} turn "script-src 'self'; connect-src" into "script-src 'self' A B;
  // connect-src".
  out.insert(end, extra);
  return out;
}

std::string updater_settings_json(std::string_view endpoint, std::string_view public_key) {
  json::Writer writer;
  writer.begin_object().key("endpoints").begin_array().string(endpoint).end_array();
  writer.key("pubkey").string(public_key);
  writer.key("windows").begin_object().key("installMode").string("passive").end_object();
  writer.end_object();
  return std::move(writer).text();
}

std::optional<std::string> release_origin_of(std::string_view config_document) {
  Result<ReleaseConfig> config = read_release_config(config_document);
  // An unreadable document and a document without releaseBaseUrl both give no origin.
  if (!config || !config->releaseBaseUrl) return std::nullopt;
  Result<Url> url = Url::parse(*config->releaseBaseUrl);
  // A URL that does not parse or does not use https adds nothing to the policy.
  if (!url || url->scheme() != "https") return std::nullopt;
  return url->origin();
}

PackageIdentity build_package_identity() {
  std::optional<SemanticVersion> version = parse_semantic_version(APP_VERSION);
  if (!version) constant_broken("application version", LauncherError(std::string(APP_VERSION)));
  PackageIdentity package;
  package.version = std::move(*version);
  return package;
}

AppConfig build_app_config(std::string_view config_document) {
  Result<Url> development = Url::parse(DEVELOPMENT_ADDRESS);
  if (!development) constant_broken("development address", development.error());

  AppConfig app;
  // Exactly one window, with every MainWindowConfig default.
  app.windows.emplace_back();
  std::optional<std::string> origin = release_origin_of(config_document);
  app.security_policy = content_security_policy(origin, IPC_ORIGIN);
  app.development_address = development->serialize();
  Result<ReleaseConfig> config = read_release_config(config_document);
  // Settings are added only when the document reads and has a launcherUpdate section.
  if (config && config->launcherUpdate) {
    app.plugin_settings.emplace_back(
        "updater",
        updater_settings_json(config->launcherUpdate->endpoint, config->launcherUpdate->publicKey));
  }
  return app;
}

}  // namespace zelku
