# The check of the oracle: the core built with one planted defect at a time,
# each of which the conformance runner must report. A defect is a text
# replaced in one file of the core; only the translation unit that holds it
# (or includes it) is compiled again, with the core's own options, and linked
# before the core's library, so that its definitions take the place of the
# unchanged ones. None of this is built by default: `make check-oracle`
# builds every defect and runs the runner over the vector files that concern
# each, and the fast-path check over its machines for a defect planted in a
# fast path (tools/conformance/mutation/run_mutants.cmake).
set(KORVO_MUTANT_DIR "${CMAKE_CURRENT_BINARY_DIR}/mutants")
set(KORVO_MUTANT_MANIFEST "${KORVO_MUTANT_DIR}/manifest.txt")
set(KORVO_MUTANT_TARGETS "")
file(WRITE "${KORVO_MUTANT_MANIFEST}" "")

# korvo_mutant(NAME FILE TU FIND REPLACE VECTORS WHAT [FAST_PATH]): in FILE
# (a path from the repository root), the text FIND becomes REPLACE; TU is the
# translation unit to compile again ("" when it is FILE); VECTORS the vector
# files to run (names without .json.bin, separated by spaces); WHAT says in
# words what is planted. FIND and REPLACE are best given as bracket arguments
# [=[...]=]. FAST_PATH: a defect in a fast path, which the fast-path check
# (korvo-fast-path-check) must report too.
function(korvo_mutant name file tu)
    set(find "${ARGV3}")
    set(replace "${ARGV4}")
    set(vectors "${ARGV5}")
    set(what "${ARGV6}")
    set(fastPath "")
    set(reporters "runner")
    if(ARGC GREATER 7 AND ARGV7 STREQUAL "FAST_PATH")
        set(fastPath "fast-path")
        set(reporters "runner and check")
    endif()
    if(tu STREQUAL "")
        set(tu "${file}")
    endif()
    set(dir "${KORVO_MUTANT_DIR}/${name}")
    file(WRITE "${dir}/find.txt" "${find}")
    file(WRITE "${dir}/replace.txt" "${replace}")
    set(outputs "${dir}/src/${tu}")
    if(NOT file STREQUAL tu)
        list(APPEND outputs "${dir}/src/${file}")
    endif()
    add_custom_command(OUTPUT ${outputs}
        COMMAND "${CMAKE_COMMAND}" -DNAME=${name} "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" -DFILE=${file} -DTU=${tu}
            "-DFIND_FILE=${dir}/find.txt" "-DREPLACE_FILE=${dir}/replace.txt" "-DOUT=${dir}/src"
            -P "${CMAKE_CURRENT_LIST_DIR}/apply_mutant.cmake"
        DEPENDS "${PROJECT_SOURCE_DIR}/${file}" "${PROJECT_SOURCE_DIR}/${tu}" "${dir}/find.txt"
            "${dir}/replace.txt" "${CMAKE_CURRENT_LIST_DIR}/apply_mutant.cmake"
        COMMENT "Planting defect ${name}"
        VERBATIM)
    # The runner, and for a fast-path defect the fast-path check, built with
    # the planted translation unit.
    set(programs "korvo-mutant-${name}|main.cpp")
    if(fastPath)
        list(APPEND programs "korvo-mutant-check-${name}|fast_path_check_main.cpp")
    endif()
    set(targets "")
    foreach(program IN LISTS programs)
        string(REPLACE "|" ";" program "${program}")
        list(GET program 0 target)
        list(GET program 1 entry)
        add_executable(${target} EXCLUDE_FROM_ALL "${dir}/src/${tu}" "${CMAKE_CURRENT_SOURCE_DIR}/${entry}")
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KORVO_MUTANT_DIR}")
        # The planted copy of a header comes before the original.
        target_include_directories(${target} BEFORE PRIVATE "${dir}/src")
        target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:korvo_cpu,COMPILE_OPTIONS>)
        target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:korvo_cpu,COMPILE_DEFINITIONS>)
        target_link_libraries(${target} PRIVATE korvo_conformance_parts korvo_tools_common)
        list(APPEND targets ${target})
    endforeach()
    file(APPEND "${KORVO_MUTANT_MANIFEST}" "${name}|${vectors}|${what}|${reporters}\n")
    set(KORVO_MUTANT_TARGETS ${KORVO_MUTANT_TARGETS} ${targets} PARENT_SCOPE)
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/mutants.cmake")

add_custom_target(check-oracle
    COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${KORVO_MUTANT_MANIFEST}" "-DMUTANT_DIR=${KORVO_MUTANT_DIR}"
        "-DRUNNER=$<TARGET_FILE:korvo-conformance>" "-DCHECK=$<TARGET_FILE:korvo-fast-path-check>"
        "-DFULL_DIR=${PROJECT_SOURCE_DIR}/../shared/conformance/68000"
        "-DSAMPLE_DIR=${PROJECT_SOURCE_DIR}/tests/conformance-sample"
        -P "${CMAKE_CURRENT_LIST_DIR}/run_mutants.cmake"
    DEPENDS korvo-conformance korvo-fast-path-check ${KORVO_MUTANT_TARGETS}
    COMMENT "Checking that the conformance runner reports every planted defect"
    USES_TERMINAL
    VERBATIM)
