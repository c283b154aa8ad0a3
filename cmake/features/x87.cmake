# The star arithmetic on this machine's own x87 unit: the intro's star code
# compiled as the DOS build compiles it, but as 32-bit Linux code, run here
# beside the native SSE2 build of the same sources (tests/x87). DOSBox
# computes x87 instructions in host doubles; only real hardware shows what a
# 387 makes of them.
#
# The 32-bit objects get their own options in place of the directory's, as
# the DOS objects do, so the host's sanitizers and link-time optimisation
# never change the instructions under test.
if(NOT BUILD_TESTING)
  return()
endif()
include(${CMAKE_SOURCE_DIR}/cmake/dos_compile_options.cmake)

# Linking 32-bit programs needs the multilib C and C++ libraries.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-m32")
set(CMAKE_REQUIRED_LINK_OPTIONS "-m32")
check_cxx_source_compiles("#include <cstdio>\nint main() { return std::puts(\"\") < 0; }"
                          OUTWARD_X87_LINK_WORKS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT OUTWARD_X87_LINK_WORKS)
  message(WARNING "g++ -m32 cannot link: no x87 tests (Debian package g++-multilib)")
  unset(OUTWARD_X87_LINK_WORKS CACHE)  # look again once it is installed
  return()
endif()

# -m32 in place of -m16 gives the same instructions without the 16-bit
# operand-size prefixes.
list(TRANSFORM OUTWARD_DOS_COMPILE_OPTIONS REPLACE "^-m16$" "-m32" OUTPUT_VARIABLE x87_options)
list(APPEND x87_options -mfpmath=387)
# The runner's own code: its main and output, no floating point of interest.
set(x87_run_options -m32 -march=i386 -mfpmath=387 -fno-pie -Os -g0 -Wall -Wextra -Werror)
set(x87_sources
    ${CMAKE_SOURCE_DIR}/starfield/stars.cpp
    ${CMAKE_SOURCE_DIR}/machine/framebuffer.cpp
    ${CMAKE_SOURCE_DIR}/machine/console.cpp
    ${OUTWARD_GENERATED}/title_picture.cpp
    ${CMAKE_SOURCE_DIR}/tests/x87/fixed_machine.cpp)

add_library(outward_x87_stars OBJECT ${x87_sources})
set_target_properties(outward_x87_stars PROPERTIES
  COMPILE_OPTIONS "${x87_options}" INTERPROCEDURAL_OPTIMIZATION OFF)
target_include_directories(outward_x87_stars PRIVATE ${CMAKE_SOURCE_DIR})

# outward_x87_star_run(TARGET CONTROL_WORD): the runner over the 32-bit star
# objects, setting the x87 control word to CONTROL_WORD before anything else.
function(outward_x87_star_run target control_word)
  add_executable(${target} ${CMAKE_SOURCE_DIR}/tests/x87/star_run.cpp
                 $<TARGET_OBJECTS:outward_x87_stars>)
  set_target_properties(${target} PROPERTIES
    COMPILE_OPTIONS "${x87_run_options}" LINK_OPTIONS "-m32;-no-pie"
    INTERPROCEDURAL_OPTIMIZATION OFF)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE OUTWARD_X87_CONTROL_WORD=${control_word})
endfunction()

# As the DOS start-up sets it.
outward_x87_star_run(outward_x87_star_run ${OUTWARD_X87_CONTROL_WORD})
# Two faults the comparison must notice: 24-bit precision, and the rounding
# left at toward-zero as a truncation sets it. Extended precision (037Fh) or
# leaving out -ffloat-store would not do: this star code comes out the same
# either way, since its products and sums are exact in double, and
# float(scale + 0.01) rounds alike from 53 or 64 bits for every float scale.
outward_x87_star_run(outward_x87_star_run_single 0x007F)
outward_x87_star_run(outward_x87_star_run_chop 0x0E7F)

# The reference: the same sources built as the native program is.
add_executable(outward_x87_star_run_sse2 ${CMAKE_SOURCE_DIR}/tests/x87/star_run.cpp
               ${CMAKE_SOURCE_DIR}/tests/x87/fixed_machine.cpp)
target_link_libraries(outward_x87_star_run_sse2 PRIVATE outward_intro)

add_executable(outward_x87_test ${CMAKE_SOURCE_DIR}/tests/x87/x87_test.cpp)
target_link_libraries(outward_x87_test PRIVATE GTest::gtest_main)
add_dependencies(outward_x87_test outward_x87_star_run outward_x87_star_run_single
                 outward_x87_star_run_chop outward_x87_star_run_sse2)
target_compile_definitions(outward_x87_test PRIVATE
  OUTWARD_X87_SSE2="$<TARGET_FILE:outward_x87_star_run_sse2>"
  OUTWARD_X87_387="$<TARGET_FILE:outward_x87_star_run>"
  OUTWARD_X87_SINGLE="$<TARGET_FILE:outward_x87_star_run_single>"
  OUTWARD_X87_CHOP="$<TARGET_FILE:outward_x87_star_run_chop>")
gtest_discover_tests(outward_x87_test DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 LABELS x87 FIXTURES_REQUIRED test_tmp)
