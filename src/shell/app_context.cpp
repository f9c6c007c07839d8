/*
 * Assembles the AppContext from the built config, the given assets, the access table, the icon and
 * the identity.
 */
#include "shell/app_context.hpp"

namespace zelku {

AppContext build_application_context(AssetTable assets, std::string_view config_document) {
  return AppContext{build_app_config(config_document), std::move(assets), build_access_table(),
                    default_window_icon(), build_package_identity()};
}

}  // namespace zelku
