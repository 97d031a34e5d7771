# 68000 programs written in assembly, assembled at build time with the GNU
# cross binutils and embedded in the host program as byte arrays.
#
#   korvo_m68k_program(<out_var> <name> <source.s> [ORIGIN <address>])
#       Assembles <source.s> (m68k-linux-gnu-as -m68000), links it at
#       <address> (default 0), takes the raw image and generates
#           <build>/generated/programs/<name>.h    (written at configure time)
#           <build>/m68k/<name>.cpp                (written at build time)
#       which declare and define, in namespace korvo::programs,
#           extern const unsigned char <name>[];
#           extern const unsigned long <name>_size;
#       <out_var> receives the generated .cpp; add it to a target's sources.
#
#   korvo_m68k_programs(<out_var> HEADER <file.h> SOURCES <files.s...>
#                       [ORIGIN <address>] [PREFIX <prefix>])
#       The same for a list of files; each array is named <prefix><file stem>
#       (characters that a C++ name cannot hold become '_'), and
#       <build>/generated/<file.h> declares them all.
#
#   korvo_m68k_c_program(<out_var> <name> SOURCES <files .c .s...>
#                        LINKER_SCRIPT <script.ld>)
#       A program in C and assembly: the C compiled with the cross GCC for the
#       68000 (m68k-linux-gnu-gcc -m68000, freestanding, no library), the
#       assembly assembled as above, all linked with <script.ld>; the raw
#       image holds every loaded section. Embedded as korvo_m68k_program
#       does.
#
# Include directory for the headers: KORVO_GENERATED_DIR.

find_program(KORVO_M68K_AS m68k-linux-gnu-as)
find_program(KORVO_M68K_LD m68k-linux-gnu-ld)
find_program(KORVO_M68K_OBJCOPY m68k-linux-gnu-objcopy)
find_program(KORVO_M68K_GCC m68k-linux-gnu-gcc)

set(KORVO_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
set(_korvo_m68k_work "${PROJECT_BINARY_DIR}/m68k")
set(_korvo_m68k_dir "${CMAKE_CURRENT_LIST_DIR}")

function(_korvo_m68k_require_tools)
    if(NOT KORVO_M68K_AS OR NOT KORVO_M68K_LD OR NOT KORVO_M68K_OBJCOPY)
        message(FATAL_ERROR
            "The 68000 cross binutils (m68k-linux-gnu-as, -ld, -objcopy) were not found. "
            "Install them with 'make deps' or 'apt-get install binutils-m68k-linux-gnu'.")
    endif()
endfunction()

# Newer ld warns about the single read-write-execute segment a flat image has.
execute_process(COMMAND "${KORVO_M68K_LD}" --help
    OUTPUT_VARIABLE _korvo_ld_help ERROR_QUIET)
if(_korvo_ld_help MATCHES "no-warn-rwx-segments")
    set(_korvo_ld_quiet --no-warn-rwx-segments)
else()
    set(_korvo_ld_quiet "")
endif()

function(korvo_m68k_program out_var name source)
    cmake_parse_arguments(PARSE_ARGV 3 ARG "" "ORIGIN" "")
    if(NOT DEFINED ARG_ORIGIN)
        set(ARG_ORIGIN 0)
    endif()
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "korvo_m68k_program: '${name}' is not a C++ name")
    endif()
    _korvo_m68k_require_tools()
    get_filename_component(source "${source}" ABSOLUTE)
    get_filename_component(source_dir "${source}" DIRECTORY)

    set(work "${_korvo_m68k_work}")
    set(header "${KORVO_GENERATED_DIR}/programs/${name}.h")
    set(cpp "${work}/${name}.cpp")
    set(script "${work}/flat-${ARG_ORIGIN}.ld")

    # One output section from the origin on: code, read-only data and data
    # in the order written, so the raw image is exactly what was assembled.
    # Word alignment is all the 68000 needs; the object files ask for long
    # alignment, which would pad the image with zeros.
    file(CONFIGURE OUTPUT "${script}" CONTENT
"SECTIONS
{
    . = ${ARG_ORIGIN};
    .text : SUBALIGN(2) { *(.text .text.*) *(.rodata .rodata.*) *(.data .data.*) }
    .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
    /DISCARD/ : { *(.comment) *(.note .note.*) }
}
")
    file(CONFIGURE OUTPUT "${header}" CONTENT
"// Generated from ${source}; do not edit.
#pragma once

namespace korvo::programs {

extern const unsigned char ${name}[];
extern const unsigned long ${name}_size;

} // namespace korvo::programs
")

    # The depfile from as names the object, so assembling is a step of its
    # own: an edited .include file then reassembles its users.
    add_custom_command(
        OUTPUT "${work}/${name}.o"
        COMMAND "${KORVO_M68K_AS}" -m68000 -I "${source_dir}"
                --MD "${work}/${name}.d" -o "${work}/${name}.o" "${source}"
        DEPENDS "${source}"
        DEPFILE "${work}/${name}.d"
        COMMENT "Assembling 68000 program ${name}"
        VERBATIM)
    add_custom_command(
        OUTPUT "${cpp}"
        BYPRODUCTS "${work}/${name}.elf" "${work}/${name}.bin"
        COMMAND "${KORVO_M68K_LD}" ${_korvo_ld_quiet} -T "${script}" -e "${ARG_ORIGIN}"
                -o "${work}/${name}.elf" "${work}/${name}.o"
        COMMAND "${KORVO_M68K_OBJCOPY}" -O binary -j .text
                "${work}/${name}.elf" "${work}/${name}.bin"
        COMMAND "${CMAKE_COMMAND}" -DBIN=${work}/${name}.bin -DOUT=${cpp}
                -DNAME=${name} -DSOURCE=${source}
                -P "${_korvo_m68k_dir}/bin2cpp.cmake"
        DEPENDS "${work}/${name}.o" "${script}" "${_korvo_m68k_dir}/bin2cpp.cmake"
        COMMENT "Embedding 68000 program ${name}"
        VERBATIM)

    set(${out_var} "${cpp}" PARENT_SCOPE)
endfunction()

function(korvo_m68k_programs out_var)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "HEADER;ORIGIN;PREFIX" "SOURCES")
    if(NOT ARG_HEADER)
        message(FATAL_ERROR "korvo_m68k_programs: HEADER is required")
    endif()
    if(NOT DEFINED ARG_ORIGIN)
        set(ARG_ORIGIN 0)
    endif()
    set(cpps "")
    set(includes "")
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(stem "${source}" NAME_WE)
        string(MAKE_C_IDENTIFIER "${ARG_PREFIX}${stem}" name)
        korvo_m68k_program(cpp ${name} "${source}" ORIGIN ${ARG_ORIGIN})
        list(APPEND cpps "${cpp}")
        string(APPEND includes "#include \"programs/${name}.h\"\n")
    endforeach()
    file(CONFIGURE OUTPUT "${KORVO_GENERATED_DIR}/${ARG_HEADER}" CONTENT
"// Generated: every program of this collection; do not edit.
#pragma once

${includes}")
    set(${out_var} "${cpps}" PARENT_SCOPE)
endfunction()

# The flags of C programs: 68000 code only, no library and no runtime
# routines (a 32-bit multiply or divide the compiler would call fails the
# link), the frame pointer kept and calls made as compilers of the era made
# them.
set(KORVO_M68K_CFLAGS -m68000 -O2 -ffreestanding -nostdlib -fno-pic -fno-omit-frame-pointer
    -fno-tree-loop-distribute-patterns -Wall -Wextra)

function(korvo_m68k_c_program out_var name)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "" "LINKER_SCRIPT" "SOURCES")
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "korvo_m68k_c_program: '${name}' is not a C++ name")
    endif()
    _korvo_m68k_require_tools()
    if(NOT KORVO_M68K_GCC)
        message(FATAL_ERROR
            "The 68000 cross compiler (m68k-linux-gnu-gcc) was not found. "
            "Install it with 'make deps' or 'apt-get install gcc-m68k-linux-gnu'.")
    endif()
    get_filename_component(script "${ARG_LINKER_SCRIPT}" ABSOLUTE)
    set(work "${_korvo_m68k_work}/${name}")
    set(header "${KORVO_GENERATED_DIR}/programs/${name}.h")
    set(cpp "${_korvo_m68k_work}/${name}.cpp")
    file(MAKE_DIRECTORY "${work}")
    file(CONFIGURE OUTPUT "${header}" CONTENT
"// Generated from the sources of ${name}; do not edit.
#pragma once

namespace korvo::programs {

extern const unsigned char ${name}[];
extern const unsigned long ${name}_size;

} // namespace korvo::programs
")

    set(objects "")
    set(sources "")
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(source "${source}" ABSOLUTE)
        get_filename_component(stem "${source}" NAME_WE)
        get_filename_component(ext "${source}" EXT)
        set(object "${work}/${stem}.o")
        if(ext STREQUAL ".c")
            add_custom_command(
                OUTPUT "${object}"
                COMMAND "${KORVO_M68K_GCC}" ${KORVO_M68K_CFLAGS} -MD -MF "${work}/${stem}.d"
                        -c "${source}" -o "${object}"
                DEPENDS "${source}"
                DEPFILE "${work}/${stem}.d"
                COMMENT "Compiling 68000 program ${name}: ${stem}${ext}"
                VERBATIM)
        else()
            get_filename_component(source_dir "${source}" DIRECTORY)
            add_custom_command(
                OUTPUT "${object}"
                COMMAND "${KORVO_M68K_AS}" -m68000 -I "${source_dir}"
                        --MD "${work}/${stem}.d" -o "${object}" "${source}"
                DEPENDS "${source}"
                DEPFILE "${work}/${stem}.d"
                COMMENT "Assembling 68000 program ${name}: ${stem}${ext}"
                VERBATIM)
        endif()
        list(APPEND objects "${object}")
        list(APPEND sources "${source}")
    endforeach()

    add_custom_command(
        OUTPUT "${cpp}"
        BYPRODUCTS "${work}/${name}.elf" "${work}/${name}.bin"
        COMMAND "${KORVO_M68K_LD}" ${_korvo_ld_quiet} -nostdlib -T "${script}"
                -o "${work}/${name}.elf" ${objects}
        COMMAND "${KORVO_M68K_OBJCOPY}" -O binary "${work}/${name}.elf" "${work}/${name}.bin"
        COMMAND "${CMAKE_COMMAND}" -DBIN=${work}/${name}.bin -DOUT=${cpp}
                -DNAME=${name} "-DSOURCE=${sources}"
                -P "${_korvo_m68k_dir}/bin2cpp.cmake"
        DEPENDS ${objects} "${script}" "${_korvo_m68k_dir}/bin2cpp.cmake"
        COMMENT "Linking and embedding 68000 program ${name}"
        VERBATIM)
    set(${out_var} "${cpp}" PARENT_SCOPE)
endfunction()
