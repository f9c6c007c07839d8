# embed_file(<target> <file> <qualified function name>)
# Makes a static library whose one function returns the file's bytes as a std::string_view.
function(embed_file target file function)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DFUNCTION=${function}
            -P "${CMAKE_SOURCE_DIR}/cmake/EmbedFileScript.cmake"
    DEPENDS "${file}" "${CMAKE_SOURCE_DIR}/cmake/EmbedFileScript.cmake"
    VERBATIM)
  add_library(${target} STATIC "${out}")
endfunction()
