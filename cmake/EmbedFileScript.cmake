# Writes OUTPUT: a C++ source defining FUNCTION() -> std::string_view over INPUT's bytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${FUNCTION}")
set(ns "${CMAKE_MATCH_1}")
set(name "${CMAKE_MATCH_2}")
file(WRITE "${OUTPUT}" "#include <string_view>\nnamespace ${ns} {\nnamespace {\nconstexpr char bytes[] = {${bytes} '\\0'};\n}\nstd::string_view ${name}() { return {bytes, ${size}}; }\n}\n")
