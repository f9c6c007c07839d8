# The native code's layers, lowest first. Each layer is a folder of src/ and one static library
# that links only the layers below it. A layer compiles against an include folder of its own in
# the build tree that holds links to its own folder and the folders below it, and nothing else,
# so an include of a higher layer is "file not found" at build time.
set(ZELKU_LAYERS util platform net core engine library commands shell)

# zelku_layer(<name> [LIBS <link dependencies>...])
# Builds src/<name>/*.cpp (not its subfolders) as the static library launcher_<name>, linked to
# the layer just below it and to LIBS.
function(zelku_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS")
  list(FIND ZELKU_LAYERS ${name} position)
  if(position EQUAL -1)
    message(FATAL_ERROR "zelku_layer: ${name} is not one of: ${ZELKU_LAYERS}")
  endif()

  set(visible "${CMAKE_BINARY_DIR}/layers/${name}")
  file(MAKE_DIRECTORY "${visible}")
  foreach(index RANGE ${position})
    list(GET ZELKU_LAYERS ${index} below)
    if(NOT EXISTS "${visible}/${below}")
      file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${below}" "${visible}/${below}" SYMBOLIC)
    endif()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${name}/*.cpp")
  add_library(launcher_${name} STATIC ${sources})
  target_include_directories(launcher_${name} PUBLIC "${visible}")
  if(position GREATER 0)
    math(EXPR below_index "${position} - 1")
    list(GET ZELKU_LAYERS ${below_index} below)
    target_link_libraries(launcher_${name} PUBLIC launcher_${below})
  endif()
  target_link_libraries(launcher_${name} PUBLIC ${arg_LIBS})
endfunction()
