# The intro in a web page: the intro's logic and the emulated machine built
# freestanding for wasm32 with clang, made resumable at its one blocking
# import with binaryen's Asyncify, and put in OUTWARD_WEB_DIR beside the page,
# its script and the console font.
find_program(OUTWARD_WASM_CXX clang++-14)
find_program(OUTWARD_WASM_LD wasm-ld-14)
find_program(OUTWARD_WASM_OPT wasm-opt)
set(OUTWARD_WEB_DIR ${CMAKE_BINARY_DIR}/web CACHE PATH "Where the web page is built")
set(OUTWARD_WEB_FONT /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH
    "The PSF console font served beside the page")
if(NOT OUTWARD_WASM_CXX OR NOT OUTWARD_WASM_LD OR NOT OUTWARD_WASM_OPT)
  message(STATUS "web: clang++-14, wasm-ld-14 or wasm-opt not found; the page is not built")
  return()
endif()

# The wasm32 C++ headers come from wasi-libc and libc++-14-dev-wasm32.
file(WRITE ${CMAKE_BINARY_DIR}/web-check.cpp "#include <cstdint>\n#include <cstdlib>\n")
execute_process(COMMAND ${OUTWARD_WASM_CXX} --target=wasm32-wasi -std=c++20 -fsyntax-only
                        ${CMAKE_BINARY_DIR}/web-check.cpp
                RESULT_VARIABLE web_headers_missing OUTPUT_QUIET ERROR_QUIET)
if(web_headers_missing)
  message(STATUS "web: no wasm32 C++ headers (wasi-libc, libc++-14-dev-wasm32); the page is not built")
  return()
endif()

set(web_src ${CMAKE_SOURCE_DIR}/platform/web)
set(web_obj ${CMAKE_BINARY_DIR}/web-obj)
file(MAKE_DIRECTORY ${web_obj})
# wasm32-wasi only for libc++'s <cstdint>/<cstdlib> headers: nothing of libc is
# linked; platform/web/runtime.cpp supplies the heap and the mem* functions.
set(web_cxx_flags --target=wasm32-wasi -std=c++20 -Os -mbulk-memory -fno-exceptions -fno-rtti
    -ffp-contract=off -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror -I${CMAKE_SOURCE_DIR})
set(web_sources
    ${OUTWARD_INTRO_SOURCES}
    ${OUTWARD_PLAIN_STAR_PASS}
    ${OUTWARD_VGA_SOURCES}
    ${web_src}/runtime.cpp
    ${web_src}/module.cpp)
set(web_objects "")
foreach(source ${web_sources})
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(dir ${source} DIRECTORY)
  get_filename_component(dir ${dir} NAME)
  set(object ${web_obj}/${dir}_${name}.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${OUTWARD_WASM_CXX} ${web_cxx_flags} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${dir}/${name}.cpp for wasm32"
    VERBATIM)
  list(APPEND web_objects ${object})
endforeach()

# Linked with wasm-ld itself: the clang driver would run wasm-opt on its own.
add_custom_command(
  OUTPUT ${web_obj}/outward.raw.wasm
  COMMAND ${OUTWARD_WASM_LD} --no-entry --gc-sections -o ${web_obj}/outward.raw.wasm ${web_objects}
  DEPENDS ${web_objects}
  COMMENT "Linking the wasm32 module"
  VERBATIM)
# The module suspends only in env.sleep_until, and no call on the way there is
# indirect; names and debug sections go only after Asyncify has run.
add_custom_command(
  OUTPUT ${OUTWARD_WEB_DIR}/outward.wasm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OUTWARD_WEB_DIR}
  COMMAND ${OUTWARD_WASM_OPT} ${web_obj}/outward.raw.wasm -Oz --enable-bulk-memory --asyncify
          --pass-arg=asyncify-imports@env.sleep_until --pass-arg=asyncify-ignore-indirect
          --strip-debug --strip-producers -o ${OUTWARD_WEB_DIR}/outward.wasm
  DEPENDS ${web_obj}/outward.raw.wasm
  COMMENT "Making the module resumable (Asyncify)"
  VERBATIM)

set(web_outputs ${OUTWARD_WEB_DIR}/outward.wasm)
foreach(file index.html outward.js keys.js)
  add_custom_command(
    OUTPUT ${OUTWARD_WEB_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${web_src}/${file} ${OUTWARD_WEB_DIR}/${file}
    DEPENDS ${web_src}/${file}
    VERBATIM)
  list(APPEND web_outputs ${OUTWARD_WEB_DIR}/${file})
endforeach()
# The font is read from the system at build time, never kept in the repository.
add_custom_command(
  OUTPUT ${OUTWARD_WEB_DIR}/default8x16.psf.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${OUTWARD_WEB_FONT} ${OUTWARD_WEB_DIR}/default8x16.psf.gz
  DEPENDS ${OUTWARD_WEB_FONT}
  COMMENT "Copying the console font beside the page"
  VERBATIM)
list(APPEND web_outputs ${OUTWARD_WEB_DIR}/default8x16.psf.gz)

add_custom_target(web ALL DEPENDS ${web_outputs})
# The generated asset sources are made by outward_intro's rules first.
add_dependencies(web outward_intro)

if(BUILD_TESTING AND NOT OUTWARD_SANITIZE)
  find_program(OUTWARD_NODE node)
  find_program(OUTWARD_NPM npm)
  find_program(OUTWARD_CHROMIUM chromium)
  if(OUTWARD_NODE AND OUTWARD_NPM AND OUTWARD_CHROMIUM)
    set(web_tests ${CMAKE_BINARY_DIR}/web-tests)
    configure_file(${CMAKE_SOURCE_DIR}/tests/web/package.json ${web_tests}/package.json COPYONLY)
    configure_file(${CMAKE_SOURCE_DIR}/tests/web/package-lock.json ${web_tests}/package-lock.json
                   COPYONLY)
    add_test(NAME web_npm_ci
             COMMAND ${OUTWARD_NPM} ci --no-audit --no-fund --ignore-scripts --prefix ${web_tests})
    set_tests_properties(web_npm_ci PROPERTIES FIXTURES_SETUP web_node LABELS web FIXTURES_REQUIRED test_tmp)
    set(web_env "OUTWARD=$<TARGET_FILE:outward>;OUTWARD_SOURCE=${CMAKE_SOURCE_DIR}"
        "OUTWARD_WEB_DIR=${OUTWARD_WEB_DIR};OUTWARD_NODE_MODULES=${web_tests}/node_modules"
        "CHROMIUM=${OUTWARD_CHROMIUM};OUTWARD_REFERENCE=$<TARGET_FILE:outward_golden_reference>")
    foreach(test module page)
      add_test(NAME web_${test}
               COMMAND ${OUTWARD_NODE} --test ${CMAKE_SOURCE_DIR}/tests/web/${test}.test.mjs)
      set_tests_properties(web_${test} PROPERTIES ENVIRONMENT "${web_env}" TIMEOUT 300 LABELS web
                                           FIXTURES_REQUIRED test_tmp)
    endforeach()
    set_tests_properties(web_page PROPERTIES FIXTURES_REQUIRED "web_node;test_tmp")
  else()
    message(STATUS "web: node, npm or chromium not found; the browser tests are skipped")
  endif()
endif()
