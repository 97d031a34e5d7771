# cmake -DDOC=<docs/embedding.md> -DPREFIX=<install prefix> -DCXX=<compiler>
#       -DBINARY_DIR=<work folder> -P doc_host.cmake
# Takes the complete host out of docs/embedding.md as a reader would copy it,
# builds it with the pkg-config line the page gives, runs it and fails unless
# it prints what the page says it prints.

# The fenced block that follows the marker line `<!-- NAME -->`.
function(fenced_block text name out)
    string(FIND "${text}" "<!-- ${name} -->\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "doc_host: no '<!-- ${name} -->' in ${DOC}")
    endif()
    string(SUBSTRING "${text}" ${at} -1 rest)
    # Past the marker line and the opening fence line.
    string(FIND "${rest}" "```" open)
    string(SUBSTRING "${rest}" ${open} -1 rest)
    string(FIND "${rest}" "\n" eol)
    math(EXPR eol "${eol} + 1")
    string(SUBSTRING "${rest}" ${eol} -1 rest)
    string(FIND "${rest}" "```" close)
    string(SUBSTRING "${rest}" 0 ${close} block)
    set(${out} "${block}" PARENT_SCOPE)
endfunction()

file(READ "${DOC}" doc)
fenced_block("${doc}" complete-host source)
fenced_block("${doc}" complete-host-output expected)

file(REMOVE_RECURSE "${BINARY_DIR}")
file(MAKE_DIRECTORY "${BINARY_DIR}")
file(WRITE "${BINARY_DIR}/host.cpp" "${source}")

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/lib/pkgconfig")
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs korvo-cpu
    RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE flags)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "doc_host: pkg-config failed:\n${flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND "${CXX}" -Wall -Wextra -Werror "${BINARY_DIR}/host.cpp" ${flags} -o "${BINARY_DIR}/host"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "doc_host: the page's host does not compile:\n${out}")
endif()
execute_process(COMMAND "${BINARY_DIR}/host" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "doc_host: the page's host exits ${result}:\n${out}${err}")
endif()
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "doc_host: the page's host prints\n${out}but the page says\n${expected}")
endif()
message(STATUS "the page's host prints what the page says: ${out}")
