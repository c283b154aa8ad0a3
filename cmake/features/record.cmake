# Recording: lossless GIF (giflib), H.264 / VP9 video (x264 and libvpx,
# muxed with FFmpeg's libraries), PNG frames and screenshots.
find_library(OUTWARD_GIF_LIBRARY gif REQUIRED)
find_path(OUTWARD_GIF_INCLUDE gif_lib.h REQUIRED)
pkg_check_modules(OUTWARD_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil x264 vpx)

target_sources(outward_host PRIVATE
    platform/host/record_picture.cpp
    platform/host/record_lzw.cpp
    platform/host/record_gif.cpp
    platform/host/record_video_module.cpp
    platform/host/record_png.cpp
    platform/host/record_progress.cpp)
target_include_directories(outward_host PRIVATE ${OUTWARD_GIF_INCLUDE})
target_link_libraries(outward_host PUBLIC ${OUTWARD_GIF_LIBRARY} ${CMAKE_DL_LIBS})

# The video encoder and FFmpeg: a module the program loads only to record a
# video (it uses the program's own functions, hence the exports), and the
# same objects linked straight into the tests.
add_library(outward_video_objects OBJECT platform/host/record_video.cpp platform/host/record_x264.cpp
    platform/host/record_vp9.cpp platform/host/record_yuv.cpp)
set_target_properties(outward_video_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(outward_video_objects PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(outward_video_objects PUBLIC PkgConfig::OUTWARD_FFMPEG)
add_library(outward_video MODULE $<TARGET_OBJECTS:outward_video_objects>)
target_link_libraries(outward_video PRIVATE PkgConfig::OUTWARD_FFMPEG)
set_target_properties(outward_video PROPERTIES PREFIX "" OUTPUT_NAME outward-video
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set_target_properties(outward PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(outward outward_video)
install(TARGETS outward_video LIBRARY DESTINATION lib/outward)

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
