# cmake -DSOURCE_DIR=... -DOUTPUT=... [-DREVISION=...] -P revision.cmake: writes
# the header that gives --version the source revision: REVISION when given,
# else the git commit checked out in SOURCE_DIR, else none.
if(NOT REVISION)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
                            --short=12 HEAD
                    OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE failed)
    string(REPLACE "\n" ";" lines "${lines}")
    list(LENGTH lines count)
    if(NOT failed AND count EQUAL 2)
      list(GET lines 0 top)
      # Only a checkout of this tree itself, not one it happens to sit in.
      file(REAL_PATH ${top} top)
      file(REAL_PATH ${SOURCE_DIR} source)
      if(top STREQUAL source)
        list(GET lines 1 REVISION)
      endif()
    endif()
  endif()
endif()
set(text "#define OUTWARD_REVISION \"${REVISION}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
else()
  file(TOUCH ${OUTPUT})
endif()
