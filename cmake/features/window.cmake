# The window presenter (SDL2): --display window, and auto when a display server answers.
find_package(SDL2 REQUIRED)
# Xlib directly for two things: a broken X connection must not end the process
# before its outputs are finished, and --renderer auto asks the X server whether
# it renders directly.
find_package(X11 REQUIRED)
add_subdirectory(${CMAKE_SOURCE_DIR}/platform/host/window ${CMAKE_BINARY_DIR}/platform/host/window)
target_link_libraries(outward_host INTERFACE outward_window)
target_compile_definitions(outward_app PRIVATE OUTWARD_WITH_WINDOW=1)

if(BUILD_TESTING)
  outward_add_test(outward_window_unit_tests
    ${CMAKE_SOURCE_DIR}/tests/window/scaler_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/window/keys_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/window/picture_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/window/scanlines_test.cpp
    LABELS unit window)
  # Real windows under Xvfb, real key events from xdotool. Each test starts
  # its own server (xvfb-run -a). Left out of the sanitizer build: they time
  # the intro in real time and would only grow the run.
  find_program(XVFB_RUN xvfb-run)
  find_program(XDOTOOL xdotool)
  if(XVFB_RUN AND XDOTOOL AND X11_FOUND AND NOT OUTWARD_SANITIZE)
    add_executable(outward_close_window ${CMAKE_SOURCE_DIR}/tests/window/close_window.cpp)
    target_link_libraries(outward_close_window PRIVATE X11::X11)
    add_executable(outward_host_window ${CMAKE_SOURCE_DIR}/tests/window/host_window.cpp)
    target_link_libraries(outward_host_window PRIVATE X11::X11)
    outward_add_test(outward_window_xvfb_tests ${CMAKE_SOURCE_DIR}/tests/window/xvfb_test.cpp
      LABELS window)
    target_compile_definitions(outward_window_xvfb_tests PRIVATE
      CLOSE_WINDOW="$<TARGET_FILE:outward_close_window>"
      HOST_WINDOW="$<TARGET_FILE:outward_host_window>")
    add_dependencies(outward_window_xvfb_tests outward_close_window outward_host_window)
  endif()
endif()
