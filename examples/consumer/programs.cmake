# cmake -DPREFIX=<install prefix> -DBINARY_DIR=<work folder> [-DM68K_GCC=<m68k-linux-gnu-gcc>] -P programs.cmake
# The installed programs as a user runs them from the prefix: korvo on its
# built-in ROM, ferrule on a folder, and korvo-run on a C program built
# with the installed runtime as the README builds it (when the cross
# compiler is there). Fails when any step does.

function(expect what status pattern)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL status OR NOT "${out}${err}" MATCHES "${pattern}")
        message(FATAL_ERROR "${what}: status ${result} (expected ${status}), output:\n${out}${err}")
    endif()
    message(STATUS "${what}: ok")
endfunction()

file(REMOVE_RECURSE "${BINARY_DIR}")
file(MAKE_DIRECTORY "${BINARY_DIR}/disk")

expect("korvo" 0 "frames run: 2\n" "${PREFIX}/bin/korvo" --frames 2)

file(WRITE "${BINARY_DIR}/disk/readme.txt" "on the disk\n")
expect("ferrule" 0 "wrote .*disk\\.msa" "${PREFIX}/bin/ferrule" "${BINARY_DIR}/disk")
if(NOT EXISTS "${BINARY_DIR}/disk.msa")
    message(FATAL_ERROR "ferrule wrote no ${BINARY_DIR}/disk.msa")
endif()

if(M68K_GCC)
    set(R "${PREFIX}/share/korvo/korvo-run")
    file(WRITE "${BINARY_DIR}/hello.c"
        "#include \"korvo_run.h\"\nint main(void) { korvo_puts(\"hello, world\\n\"); return 3; }\n")
    expect("m68k-linux-gnu-gcc with the installed runtime" 0 ""
        "${M68K_GCC}" -m68000 -O2 -g -ffreestanding -nostdlib -fno-pic -fno-tree-loop-distribute-patterns
        -I "${R}" -T "${R}/korvo-run.ld" -Wl,--build-id=none "${R}/crt0.S" "${R}/runtime.S" "${R}/libc.c"
        "${BINARY_DIR}/hello.c" -o "${BINARY_DIR}/hello.elf")
    expect("korvo-run" 3 "^hello, world\n.*korvo-run: " "${PREFIX}/bin/korvo-run" --console 0xf00000
        "${BINARY_DIR}/hello.elf")
else()
    message(STATUS "korvo-run: m68k-linux-gnu-gcc not found, only --help is run")
    expect("korvo-run --help" 0 "usage: korvo-run" "${PREFIX}/bin/korvo-run" --help)
endif()
