# Installation of the libraries: the archives, their headers under
# include/korvo/ (so that "cpu/cpu.h" of this project cannot be taken for
# another project's header of that name: the consumer's include path is
# include/korvo), the CMake package korvo (korvoConfig.cmake with a version
# file: find_package(korvo CONFIG)) and the pkg-config files korvo-cpu,
# korvo-machine and korvo-disassembler.
include(CMakePackageConfigHelpers)

set(KORVO_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/korvo")
set(KORVO_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

install(TARGETS korvo_cpu korvo_machine korvo_disassembler EXPORT korvoTargets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/korvo")
# What a host includes, and what those headers include.
install(FILES
    "${PROJECT_SOURCE_DIR}/cpu/cpu.h"
    "${PROJECT_SOURCE_DIR}/cpu/context.h"
    "${PROJECT_SOURCE_DIR}/cpu/observe.h"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/korvo/cpu")
install(FILES "${PROJECT_SOURCE_DIR}/debugger/disassembler.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/korvo/debugger")
file(GLOB KORVO_MACHINE_HEADERS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/machine/*.h")
install(FILES ${KORVO_MACHINE_HEADERS} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/korvo/machine")

install(EXPORT korvoTargets NAMESPACE korvo:: DESTINATION "${KORVO_CMAKE_DIR}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/korvoConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/korvoConfig.cmake" INSTALL_DESTINATION "${KORVO_CMAKE_DIR}")
# 0.x: a minor version may change the interface.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/korvoConfigVersion.cmake"
    COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/korvoConfig.cmake" "${PROJECT_BINARY_DIR}/korvoConfigVersion.cmake"
    DESTINATION "${KORVO_CMAKE_DIR}")

# pkg-config: the prefix is found from the .pc file's own folder, so the
# tree may be installed anywhere (cmake --install --prefix).
file(RELATIVE_PATH KORVO_PC_PREFIX "/prefix/${KORVO_PKGCONFIG_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" KORVO_PC_PREFIX "${KORVO_PC_PREFIX}")
if(KORVO_PIC)
    set(KORVO_PC_LINK_OPTIONS "")
else()
    set(KORVO_PC_LINK_OPTIONS "-no-pie")
endif()
foreach(part cpu machine disassembler)
    set(KORVO_PC_NAME "korvo-${part}")
    set(KORVO_PC_LIBRARY "korvo_${part}")
    if(part STREQUAL "cpu")
        set(KORVO_PC_DESCRIPTION "Cycle-counted 68000 core with the Atari ST's bus timing")
        set(KORVO_PC_REQUIRES "")
        # The headers are C++17 (korvo::cpu asks CMake for it): this raises
        # an older default; a later standard given after it wins.
        set(KORVO_PC_CFLAGS " -std=c++17")
    else()
        if(part STREQUAL "machine")
            set(KORVO_PC_DESCRIPTION "Atari ST machine (memory map, I/O, scheduler) on the korvo 68000 core")
        else()
            set(KORVO_PC_DESCRIPTION "68000 disassembler (with the 68010's additions) of the korvo 68000 core")
        endif()
        set(KORVO_PC_REQUIRES "korvo-cpu = ${PROJECT_VERSION}")
        set(KORVO_PC_CFLAGS "")
        set(KORVO_PC_LINK_OPTIONS "")
    endif()
    configure_file("${PROJECT_SOURCE_DIR}/cmake/korvo.pc.in" "${PROJECT_BINARY_DIR}/korvo-${part}.pc" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/korvo-${part}.pc" DESTINATION "${KORVO_PKGCONFIG_DIR}")
endforeach()
