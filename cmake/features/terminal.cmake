# The terminal presenter: half blocks or sixels, raw keys, the terminal given back.
pkg_check_modules(SIXEL REQUIRED IMPORTED_TARGET libsixel)
# terminfo, for the colours the terminal has.
pkg_check_modules(TINFO REQUIRED IMPORTED_TARGET tinfo)
add_subdirectory(${CMAKE_SOURCE_DIR}/platform/host/terminal ${CMAKE_BINARY_DIR}/platform/host/terminal)
target_link_libraries(outward_host INTERFACE outward_terminal)
target_compile_definitions(outward_app PRIVATE OUTWARD_WITH_TERMINAL=1)

if(BUILD_TESTING)
  outward_add_test(terminal_units
      ${CMAKE_SOURCE_DIR}/tests/terminal/cells_test.cpp
      ${CMAKE_SOURCE_DIR}/tests/terminal/keys_test.cpp
      ${CMAKE_SOURCE_DIR}/tests/terminal/sixel_test.cpp
      ${CMAKE_SOURCE_DIR}/tests/terminal/colour_test.cpp
      LABELS unit terminal)
  target_link_libraries(terminal_units PRIVATE PkgConfig::SIXEL)
  # Runs of the program in tmux: real time, a few seconds each.
  find_program(TMUX_PROGRAM tmux)
  if(TMUX_PROGRAM)
    outward_add_test(terminal_tmux ${CMAKE_SOURCE_DIR}/tests/terminal/tmux_test.cpp LABELS terminal)
    target_compile_definitions(terminal_tmux PRIVATE
        OUTWARD_SANITIZED=$<IF:$<BOOL:${OUTWARD_SANITIZE}>,1,0>)
  endif()
endif()
