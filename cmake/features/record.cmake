# Recording: lossless GIF (giflib), H.264 / VP9 video (x264 and libvpx,
# muxed with FFmpeg's libraries), PNG frames and screenshots.
find_library(OUTWARD_GIF_LIBRARY gif REQUIRED)
find_path(OUTWARD_GIF_INCLUDE gif_lib.h REQUIRED)
pkg_check_modules(OUTWARD_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil x264 vpx)

add_subdirectory(${CMAKE_SOURCE_DIR}/platform/host/record ${CMAKE_BINARY_DIR}/platform/host/record)
target_link_libraries(outward_host INTERFACE outward_record)
target_compile_definitions(outward_app PRIVATE OUTWARD_WITH_RECORD=1)
# The video module calls the program's own functions.
set_target_properties(outward PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(outward outward_video)

if(BUILD_TESTING)
  # Into each program that links the support library, not into its archive,
  # where nothing strong would pull the encoder out.
  target_sources(outward_test_support INTERFACE $<TARGET_OBJECTS:outward_video_objects>)
  target_link_libraries(outward_test_support PUBLIC PkgConfig::OUTWARD_FFMPEG)
  outward_add_test(outward_record_tests
    tests/record/record_support.cpp
    tests/record/record_units_test.cpp
    tests/record/record_runs_test.cpp
    tests/record/record_yuv_test.cpp
    LABELS record)
  target_include_directories(outward_record_tests PRIVATE ${OUTWARD_GIF_INCLUDE})
endif()

# make bench builds it; run it as build/<dir>/outward_record_bench.
find_package(benchmark QUIET)
if(benchmark_FOUND AND BUILD_TESTING)
  add_executable(outward_record_bench bench/record_bench.cpp)
  target_link_libraries(outward_record_bench PRIVATE outward_test_support benchmark::benchmark)
endif()
