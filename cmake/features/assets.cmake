# The title artwork's generator, the docs images tool, and the assets' tests.
# The build embeds the committed raw files; the generator only remakes them
# (make assets), so builds never depend on the fonts installed.
find_package(Freetype)

if(Freetype_FOUND)
  add_library(outward_title_art STATIC ${CMAKE_SOURCE_DIR}/assets/tools/title_art.cpp)
  target_include_directories(outward_title_art PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(outward_title_art PUBLIC Freetype::Freetype)

  add_executable(outward_title_generator ${CMAKE_SOURCE_DIR}/assets/tools/make_title.cpp)
  target_link_libraries(outward_title_generator PRIVATE outward_title_art outward_host)
else()
  message(STATUS "FreeType not found: no title generator (Debian package libfreetype-dev)")
endif()

# Renders the title and the credits as the intro shows them, for docs/.
add_executable(outward_docs_images ${CMAKE_SOURCE_DIR}/assets/tools/docs_images.cpp)
target_link_libraries(outward_docs_images PRIVATE outward_host)

if(BUILD_TESTING)
  outward_add_test(outward_title_test ${CMAKE_SOURCE_DIR}/tests/assets/title_test.cpp LABELS unit)
  target_compile_definitions(outward_title_test PRIVATE OUTWARD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  outward_add_test(outward_credits_test ${CMAKE_SOURCE_DIR}/tests/assets/credits_test.cpp LABELS unit)
  if(Freetype_FOUND)
    outward_add_test(outward_title_generator_test
                     ${CMAKE_SOURCE_DIR}/tests/assets/title_generator_test.cpp LABELS unit)
    target_link_libraries(outward_title_generator_test PRIVATE outward_title_art)
    add_dependencies(outward_title_generator_test outward_title_generator)
    target_compile_definitions(outward_title_generator_test PRIVATE
      TITLE_GENERATOR="$<TARGET_FILE:outward_title_generator>"
      OUTWARD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endif()
