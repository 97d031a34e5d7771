# cmake -DWAY=subdirectory|package|plain -DSOURCE_DIR=<repository> -DBINARY_DIR=<work folder>
#       -DPREFIX=<install prefix> -DCXX=<compiler> -DGENERATOR=<generator> -DBUILD_TYPE=<type>
#       -DWERROR=ON|OFF -DJOBS=<n> -P run.cmake
# Builds consumer/main.cpp as another project would, one of three ways, runs
# it, and fails when any step does.

function(step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${out}")
    endif()
    message(STATUS "${what}: ok")
    set(step_output "${out}" PARENT_SCOPE)
endfunction()

set(consumer "${SOURCE_DIR}/examples/consumer")
file(REMOVE_RECURSE "${BINARY_DIR}")
file(MAKE_DIRECTORY "${BINARY_DIR}")

# Every installed header in a program its project builds as C++14: what the
# package and the pkg-config files carry must raise it to C++17, what the
# headers need, and no further.
set(standard "${BINARY_DIR}/standard.cpp")
if(WAY STREQUAL "package" OR WAY STREQUAL "plain")
    file(GLOB_RECURSE headers RELATIVE "${PREFIX}/include/korvo" "${PREFIX}/include/korvo/*.h")
    set(text "")
    foreach(header IN LISTS headers)
        string(APPEND text "#include \"${header}\"\n")
    endforeach()
    string(APPEND text "static_assert(__cplusplus == 201703L, \"built as C++17\");\nint main() { return 0; }\n")
    file(WRITE "${standard}" "${text}")
endif()

if(WAY STREQUAL "subdirectory" OR WAY STREQUAL "package")
    set(options -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
    if(WAY STREQUAL "subdirectory")
        list(APPEND options -DKORVO_SOURCE_DIR=${SOURCE_DIR} -DKORVO_WERROR=${WERROR})
    else()
        list(APPEND options -DCMAKE_PREFIX_PATH=${PREFIX} -DKORVO_STANDARD_SOURCE=${standard})
    endif()
    step("configure" "${CMAKE_COMMAND}" -S "${consumer}/${WAY}" -B "${BINARY_DIR}" ${options})
    step("build" "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --parallel ${JOBS})
    set(programs "${BINARY_DIR}/consumer")
elseif(WAY STREQUAL "plain")
    # With pkg-config, as the README shows it.
    find_program(PKG_CONFIG pkg-config REQUIRED)
    set(ENV{PKG_CONFIG_PATH} "${PREFIX}/lib/pkgconfig")
    step("pkg-config" "${PKG_CONFIG}" --cflags --libs korvo-machine korvo-disassembler)
    separate_arguments(flags UNIX_COMMAND "${step_output}")
    step("compile with pkg-config" "${CXX}" "${consumer}/main.cpp" ${flags} -o "${BINARY_DIR}/consumer-pkg-config")
    step("compile every header as C++14 with pkg-config" "${CXX}" -std=c++14 -Wall -Wextra -Werror "${standard}"
         ${flags} -o "${BINARY_DIR}/standard")
    # And the line the pkg-config files stand for.
    step("compile with the plain line" "${CXX}" "${consumer}/main.cpp" -I${PREFIX}/include/korvo -std=c++17 -L${PREFIX}/lib
         -lkorvo_machine -lkorvo_disassembler -lkorvo_cpu -no-pie -o "${BINARY_DIR}/consumer-plain")
    set(programs "${BINARY_DIR}/consumer-pkg-config" "${BINARY_DIR}/consumer-plain")
else()
    message(FATAL_ERROR "run.cmake: WAY is subdirectory, package or plain")
endif()

foreach(program IN LISTS programs)
    step("run ${program}" "${program}")
    message(STATUS "${step_output}")
endforeach()
