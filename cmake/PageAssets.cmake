# Builds the page with npm (into the build folder, from the same launcher configuration that the
# native side compiles in) and generates the page_assets library holding the AssetTable; hands the
# page's theme-color to the native side as the window's background colour.
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
find_program(NPM npm REQUIRED)

# The page is built with the npm packages that scripts/setup installs; without them the build would
# fail much later with a bare "vite: not found".
if(NOT EXISTS "${CMAKE_SOURCE_DIR}/frontend/node_modules/.bin/vite")
  message(FATAL_ERROR "The page's packages are missing (frontend/node_modules): run scripts/setup, "
                      "which installs them, then configure again.")
endif()

# The page's theme-color is also the window's background colour, shown until the page paints. It
# is written once, in frontend/index.html: the native window configuration gets it as
# ZELKU_WINDOW_BACKGROUND (0xrrggbb), and scripts/run reads it from window-background.txt ("#rrggbb")
# in the build folder.
set(page_html "${CMAKE_SOURCE_DIR}/frontend/index.html")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${page_html}")
set(hex "[0-9a-fA-F]")
file(STRINGS "${page_html}" theme_color REGEX "<meta name=\"theme-color\" content=\"")
string(REGEX MATCH "content=\"#${hex}${hex}${hex}${hex}${hex}${hex}\"" theme_color "${theme_color}")
if(NOT theme_color)
  message(FATAL_ERROR "${page_html}: the page must name its theme-color as "
                      "<meta name=\"theme-color\" content=\"#rrggbb\" />; the window's "
                      "background colour is taken from it.")
endif()
string(REGEX REPLACE "content=\"#(.*)\"" "\\1" window_background "${theme_color}")
string(TOLOWER "${window_background}" window_background)
target_compile_definitions(launcher_shell PUBLIC ZELKU_WINDOW_BACKGROUND=0x${window_background})
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/window-background.txt" CONTENT "#${window_background}\n")

# The page's file set is fixed: 23 files.
set(PAGE_FILE_COUNT 23)
set(page_dir "${CMAKE_BINARY_DIR}/page")
set(page_stamp "${CMAKE_BINARY_DIR}/page.stamp")
file(GLOB_RECURSE page_inputs CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/frontend/src/*
  ${CMAKE_SOURCE_DIR}/frontend/scripts/*.ts
  ${CMAKE_SOURCE_DIR}/frontend/assets-src/*)
list(FILTER page_inputs EXCLUDE REGEX "\\\\.test\\\\.tsx?$")
list(APPEND page_inputs
  ${CMAKE_SOURCE_DIR}/frontend/index.html
  ${CMAKE_SOURCE_DIR}/frontend/vite.config.ts
  ${CMAKE_SOURCE_DIR}/frontend/package-lock.json
  ${LAUNCHER_CONFIG})

add_custom_command(
  OUTPUT "${page_stamp}"
  COMMAND ${CMAKE_COMMAND} -E env NODE_ENV=production
          ZELKU_LAUNCHER_CONFIG=${LAUNCHER_CONFIG} ZELKU_APP_VERSION=${PROJECT_VERSION}
          ${NPM} run --silent build -- --logLevel error --outDir "${page_dir}" --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -E touch "${page_stamp}"
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/frontend"
  DEPENDS ${page_inputs}
  COMMENT "Building the page"
  VERBATIM)

add_executable(asset_table_gen ${CMAKE_SOURCE_DIR}/tools/asset_table_gen.cpp)
target_link_libraries(asset_table_gen PRIVATE launcher_util PkgConfig::BROTLIENC)

set(asset_source "${CMAKE_BINARY_DIR}/page_assets.cpp")
add_custom_command(
  OUTPUT "${asset_source}"
  COMMAND asset_table_gen "${page_dir}" "${asset_source}" ${PAGE_FILE_COUNT}
  DEPENDS "${page_stamp}" asset_table_gen
  COMMENT "Compressing the page's files into the asset table"
  VERBATIM)

add_library(page_assets STATIC "${asset_source}")
target_link_libraries(page_assets PUBLIC launcher_shell)
