# cmake -DBIN=<image> -DOUT=<file.cpp> -DNAME=<name> [-DSOURCE=<origin file>] -P bin2cpp.cmake
# Writes the bytes of <image> as a C++ array korvo::programs::<name>, with
# its length in <name>_size, next to the header programs/<name>.h.

foreach(var BIN OUT NAME)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "bin2cpp.cmake: -D${var}=... is required")
    endif()
endforeach()
if(NOT EXISTS "${BIN}")
    message(FATAL_ERROR "bin2cpp.cmake: ${BIN} does not exist")
endif()

file(READ "${BIN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")

if(size EQUAL 0)
    # A C++ array cannot be empty; the size still says 0.
    set(bytes "    0x00,\n")
else()
    # Sixteen bytes a line.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPEAT "0x..," 16 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " bytes "    ${bytes}")
    if(bytes MATCHES "\n    $")
        string(REGEX REPLACE "    $" "" bytes "${bytes}")
    else()
        string(APPEND bytes "\n")
    endif()
endif()

if(NOT DEFINED SOURCE)
    set(SOURCE "${BIN}")
endif()

file(WRITE "${OUT}.tmp"
"// Generated from ${SOURCE} at build time; do not edit.
#include \"programs/${NAME}.h\"

namespace korvo::programs {

extern const unsigned char ${NAME}[] = {
${bytes}};
extern const unsigned long ${NAME}_size = ${size};

} // namespace korvo::programs
")
file(RENAME "${OUT}.tmp" "${OUT}")
