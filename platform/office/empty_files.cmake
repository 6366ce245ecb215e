# Builds the empty legacy documents into the library: writes OUT, a source file holding the
# bytes of each file in FILES as an array named by NAMES.
set(text "// Generated from platform/office/empty/ by empty_files.cmake.\n#include <cstddef>\nnamespace office {\n")
foreach(file name IN ZIP_LISTS FILES NAMES)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "extern const unsigned char ${name}[] = {${bytes}};\n")
  string(APPEND text "extern const size_t ${name}Size = ${size};\n")
endforeach()
string(APPEND text "}  // namespace office\n")
file(WRITE "${OUT}" "${text}")
