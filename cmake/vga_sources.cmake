# The emulated VGA PC's sources, named once for every build that takes them:
# the native library, the web module and the fuzzers (a project of its own,
# hence paths from this file's folder). The web module links them in this order.
cmake_path(SET OUTWARD_VGA_DIR NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../platform/vga")
set(OUTWARD_VGA_SOURCES "")
foreach(part display ansi keyboard machine phase render font cp437)
  list(APPEND OUTWARD_VGA_SOURCES ${OUTWARD_VGA_DIR}/${part}.cpp)
endforeach()
