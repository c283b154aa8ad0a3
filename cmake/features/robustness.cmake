# The built program end to end when things go wrong: signals in every phase
# and presenter, allocation faults, a long unpaced run, bad input at the door.
# The recordings are read back with the recording tests' readers.
if(BUILD_TESTING AND OUTWARD_GIF_INCLUDE)
  add_library(outward_robustness_support STATIC
    ${CMAKE_SOURCE_DIR}/tests/robustness/child.cpp
    ${CMAKE_SOURCE_DIR}/tests/robustness/checks.cpp
    ${CMAKE_SOURCE_DIR}/tests/record/record_support.cpp)
  target_include_directories(outward_robustness_support PRIVATE ${OUTWARD_GIF_INCLUDE})
  target_link_libraries(outward_robustness_support PUBLIC outward_test_support)

  outward_add_test(outward_robustness_tests
    ${CMAKE_SOURCE_DIR}/tests/robustness/headless_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/robustness/door_test.cpp
    LABELS robustness)
  target_link_libraries(outward_robustness_tests PRIVATE outward_robustness_support)
  # About a minute of passes under the sanitizers, more in a plain build.
  if(OUTWARD_SANITIZE)
    target_compile_definitions(outward_robustness_tests PRIVATE OUTWARD_LONG_PASSES=3000000)
  endif()

  # Every output against every kind of path, descriptors closed or full,
  # conflicts and limits refused; signals the program ignores or inherits.
  outward_add_test(outward_outputs_tests
    ${CMAKE_SOURCE_DIR}/tests/robustness/outputs_test.cpp
    LABELS robustness)
  target_link_libraries(outward_outputs_tests PRIVATE outward_robustness_support)
  outward_add_test(outward_signals_tests
    ${CMAKE_SOURCE_DIR}/tests/robustness/signals_test.cpp
    LABELS robustness)
  target_link_libraries(outward_signals_tests PRIVATE outward_robustness_support)

  # The real-time matrix: windows on a private Xvfb, terminals in a private
  # tmux. Its runs take seconds each in real time: left out of the sanitizer
  # build, where the headless signal runs stand for it.
  find_program(OUTWARD_XVFB Xvfb)
  find_program(OUTWARD_XDOTOOL xdotool)
  find_program(OUTWARD_TMUX tmux)
  if(OUTWARD_XVFB AND OUTWARD_XDOTOOL AND OUTWARD_TMUX AND NOT OUTWARD_SANITIZE)
    outward_add_test(outward_robustness_realtime_tests
      ${CMAKE_SOURCE_DIR}/tests/robustness/realtime_test.cpp
      LABELS robustness window terminal)
    target_link_libraries(outward_robustness_realtime_tests PRIVATE outward_robustness_support)
  endif()
endif()
