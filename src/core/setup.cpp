/*
 * Runs the launcher's start-up in a fixed order, returning the first error at once. The
 * configuration document is parsed three times (release config, game links, news); the links and
 * news are registered as they succeed, the updater plugin is added when launcher updates are on,
 * and the data folder, library folder and launcher context are resolved. Move leftover removal
 * then starts, and LauncherState is registered last.
 */
#include "core/setup.hpp"

#include <memory>
#include <string>

#include "core/launcher_config.hpp"
#include "core/launcher_state.hpp"
#include "core/library_location.hpp"
#include "core/move_leftover.hpp"
#include "platform/platform_key.hpp"

namespace zelku {

Status setup_launcher(AppRegistry& app, std::string_view config_document,
                      const DataDirLookup& data_dir_lookup,
                      const HttpClientOptions& client_options) {
  // Kept unregistered; it is moved into the launcher context further down.
  Result<ReleaseConfig> config = read_release_config(config_document);
  if (!config) return config.error();

  Result<GameLinks> links = read_game_links(config_document);
  if (!links) return links.error();
  app.manage(std::make_shared<GameLinks>(std::move(*links)));

  Result<NewsConfig> news = read_news_config(config_document);
  if (!news) return news.error();
  app.manage(std::make_shared<NewsConfig>(std::move(*news)));

  if (config->launcherUpdate) {
    if (Status added = app.add_plugin(std::string(UPDATER_PLUGIN)); !added) return added;
  }

  // Moved into the context, so it is computed once here.
  std::string platform = build_platform_key();

  Result<std::filesystem::path> data_dir = data_dir_lookup();
  if (!data_dir) return data_dir.error();

  Result<std::filesystem::path> library = choose_library_folder(*data_dir);
  if (!library) return library.error();

  Result<LauncherContext> context =
      build_launcher_context(*library, std::move(*config), std::move(platform), client_options);
  if (!context) return context.error();

  // Before any command can start a move; off this thread, and nothing it meets fails the start.
  start_move_leftover_removal(*data_dir, *library);
  // `*data_dir` was read by the call above before it is moved here; swapping the two lines would
  // pass a moved-from path.
  manage_launcher_state(app,
                        std::make_shared<LauncherState>(std::move(*data_dir), std::move(*context)));
  return {};
}

}  // namespace zelku
