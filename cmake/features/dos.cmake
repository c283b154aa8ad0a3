# OUTWARD.COM for real DOS, and STARTEST.COM that checks its star arithmetic
# against the host's, both built by the machine's own g++ in 16-bit mode from
# the same intro sources as the native program; KEYWAIT.COM for make dos-run.
#
# The DOS objects get their own options in place of the directory's, so the
# host's sanitizer and link-time optimisation never reach them.
set(OUTWARD_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(OUTWARD_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)
include(${CMAKE_SOURCE_DIR}/cmake/dos_compile_options.cmake)
set(OUTWARD_DOS_LINK_OPTIONS
    -m16 -nostdlib -static -no-pie -T ${OUTWARD_DOS_LINKER_SCRIPT}
    -Wl,--build-id=none -Wl,--no-warn-rwx-segments -Wl,-z,noexecstack
    -Wl,--orphan-handling=error)

# The standard headers for -m16 are the 32-bit multilib ones (Debian g++-multilib).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-m16 -ffreestanding")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
check_cxx_source_compiles("#include <cstdint>\nstd::uint16_t f(std::uint16_t x) { return x; }"
                          OUTWARD_DOS_COMPILER_WORKS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
if(NOT OUTWARD_DOS_COMPILER_WORKS)
  message(WARNING "g++ -m16 cannot build: no OUTWARD.COM (Debian package g++-multilib)")
  unset(OUTWARD_DOS_COMPILER_WORKS CACHE)  # look again once it is installed
  return()
endif()

# Every program's start-up and heap; the intro's objects for the two that run it.
add_library(outward_dos_runtime OBJECT
    ${CMAKE_SOURCE_DIR}/platform/dos/runtime.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/heap.cpp)
add_library(outward_dos_common OBJECT
    ${OUTWARD_INTRO_SOURCES}
    ${OUTWARD_PLAIN_STAR_PASS}
    ${CMAKE_SOURCE_DIR}/platform/dos/calendar.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/clock.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/window.cpp)
foreach(objects outward_dos_runtime outward_dos_common)
  set_target_properties(${objects} PROPERTIES
    COMPILE_OPTIONS "${OUTWARD_DOS_COMPILE_OPTIONS}" INTERPROCEDURAL_OPTIMIZATION OFF)
  target_include_directories(${objects} PRIVATE ${CMAKE_SOURCE_DIR})
endforeach()
target_compile_definitions(outward_dos_runtime PRIVATE
  OUTWARD_X87_CONTROL_WORD=${OUTWARD_X87_CONTROL_WORD})

# outward_dos_program(TARGET FILE SIZE_LIMIT SOURCES...): links the runtime
# and SOURCES at 100h, and writes the flat image to dos/FILE. The link fails
# if the image is over SIZE_LIMIT bytes or its memory does not fit.
function(outward_dos_program target file size_limit)
  add_executable(${target} ${ARGN} $<TARGET_OBJECTS:outward_dos_runtime>)
  set_target_properties(${target} PROPERTIES
    COMPILE_OPTIONS "${OUTWARD_DOS_COMPILE_OPTIONS}"
    LINK_OPTIONS "${OUTWARD_DOS_LINK_OPTIONS};-Wl,--defsym=COM_SIZE_LIMIT=${size_limit}"
    INTERPROCEDURAL_OPTIMIZATION OFF
    LINK_DEPENDS ${OUTWARD_DOS_LINKER_SCRIPT}
    RUNTIME_OUTPUT_DIRECTORY ${OUTWARD_DOS_DIR}
    SUFFIX .elf)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${OUTWARD_DOS_DIR}/${file}
    VERBATIM)
endfunction()

outward_dos_program(outward_com OUTWARD.COM 40000
    $<TARGET_OBJECTS:outward_dos_common>
    ${CMAKE_SOURCE_DIR}/platform/dos/vga.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/outward.cpp)
outward_dos_program(outward_startest STARTEST.COM 65000
    $<TARGET_OBJECTS:outward_dos_common>
    ${CMAKE_SOURCE_DIR}/platform/dos/startest.cpp)
# make dos-run's wait on the credits (tools/dosbox-run).
outward_dos_program(outward_keywait KEYWAIT.COM 1000
    ${CMAKE_SOURCE_DIR}/platform/dos/keywait.cpp)

if(BUILD_TESTING)
  # The runtime's plain parts, natively (and under the sanitizers).
  outward_add_test(outward_dos_runtime_test
      ${CMAKE_SOURCE_DIR}/tests/dos/runtime_test.cpp
      ${CMAKE_SOURCE_DIR}/platform/dos/heap.cpp
      ${CMAKE_SOURCE_DIR}/platform/dos/calendar.cpp
      LABELS unit dos)

  # The programs themselves in DOSBox; the DOS build does not change with the
  # host's sanitizers, so those builds skip these slow runs.
  if(NOT OUTWARD_SANITIZE)
    add_executable(outward_dosbox_test
        ${CMAKE_SOURCE_DIR}/tests/dos/dosbox_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/dos/dosbox.cpp)
    target_include_directories(outward_dosbox_test PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(outward_dosbox_test PRIVATE PNG::PNG GTest::gtest_main)
    add_dependencies(outward_dosbox_test outward outward_com outward_startest outward_keywait)
    # Paths as definitions: a list in ENVIRONMENT would not survive discovery.
    target_compile_definitions(outward_dosbox_test PRIVATE
      OUTWARD_PROGRAM="$<TARGET_FILE:outward>" OUTWARD_DOS_DIR="${OUTWARD_DOS_DIR}"
      OUTWARD_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      OUTWARD_REFERENCE="$<TARGET_FILE:outward_golden_reference>")
    add_dependencies(outward_dosbox_test outward_golden_reference)
    gtest_discover_tests(outward_dosbox_test DISCOVERY_TIMEOUT 60 TEST_FILTER "-DosRun.FourThree*"
      PROPERTIES TIMEOUT 300 LABELS dos FIXTURES_REQUIRED test_tmp)
    # make dos-run's window: DOSBox through Mesa's software OpenGL, whose start
    # on a machine the rest of the suite fills (the package fixture compiles
    # the whole tree meanwhile) outlasted the test's waits. Alone, it takes 14 s.
    gtest_discover_tests(outward_dosbox_test DISCOVERY_TIMEOUT 60 TEST_FILTER "DosRun.FourThree*"
      TEST_LIST outward_dosbox_run_TESTS
      PROPERTIES TIMEOUT 300 LABELS dos FIXTURES_REQUIRED test_tmp RUN_SERIAL TRUE)
  endif()
endif()
