# Builds the tests of work on many threads and kovalin-sheet under ThreadSanitizer in BINARY and
# runs them there; any race reported fails them (exit code 66).
#   cmake -DSOURCE=DIR -DBINARY=DIR -DCXX=COMPILER -P tsan.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${CXX}
    -DKOVALIN_TSAN=ON -DKOVALIN_WITH_QT=OFF)
run(${CMAKE_COMMAND} --build ${BINARY} --target batch_tests cli_tests sheet_tests formats_tests)
set(ENV{TSAN_OPTIONS} "halt_on_error=1:exitcode=66:second_deadlock_stack=1")
run(${BINARY}/tests/cli/batch_tests)
run(${BINARY}/tests/cli/cli_tests --gtest_filter=ExportBatch.*:Anim.OutDir*)
# The sheet of a large animation, written in parts on several threads.
run(${BINARY}/tests/sheet/sheet_tests --gtest_filter=SpriteSheet.LargeSheets*)
# Transparent pixels bled frame by frame on several threads.
run(${BINARY}/tests/formats/formats_tests --gtest_filter=SheetPngBleed.*)
