# Writes the sources of one planted defect: the translation unit TU, and the
# file FILE (TU itself or a header TU includes) with the text of FIND_FILE
# replaced once by the text of REPLACE_FILE, under OUT with their paths from
# SOURCE_DIR. The text must stand exactly once in FILE: when the core's code
# has moved on, the defect must be planted anew (mutants.cmake).
#   cmake -DNAME=... -DSOURCE_DIR=... -DFILE=... -DTU=... -DFIND_FILE=...
#         -DREPLACE_FILE=... -DOUT=... -P apply_mutant.cmake
file(READ "${SOURCE_DIR}/${FILE}" content)
file(READ "${FIND_FILE}" find)
file(READ "${REPLACE_FILE}" replace)

# How many times the text stands: what taking it out shortens the file by.
string(LENGTH "${find}" findLength)
string(LENGTH "${content}" contentLength)
string(REPLACE "${find}" "" without "${content}")
string(LENGTH "${without}" withoutLength)
if(findLength EQUAL 0)
    set(count 0)
else()
    math(EXPR count "(${contentLength} - ${withoutLength}) / ${findLength}")
endif()
if(NOT count EQUAL 1)
    message(FATAL_ERROR "planted defect '${NAME}': the text it replaces stands ${count} times in ${FILE}, "
        "not once; the code has changed, so plant the defect anew in tools/conformance/mutation/mutants.cmake:\n"
        "${find}")
endif()

string(REPLACE "${find}" "${replace}" mutated "${content}")
file(WRITE "${OUT}/${FILE}" "${mutated}")
if(NOT TU STREQUAL FILE)
    configure_file("${SOURCE_DIR}/${TU}" "${OUT}/${TU}" COPYONLY)
endif()
