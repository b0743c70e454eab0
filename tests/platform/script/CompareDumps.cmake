# Runs the target's own qelvo-script-compile (under EMULATOR) on SCRIPT and fails unless it
# writes exactly EXPECTED, the build machine's output that the build compiled in.
execute_process(COMMAND ${EMULATOR} ${TOOL} ${SCRIPT} ${OUT} qelvo JsonHelperScript
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the target's qelvo-script-compile failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED}
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the target's engine dumps other bytes than the build machine's: "
                      "${OUT} differs from ${EXPECTED}")
endif()
message(STATUS "the target's dump of ${SCRIPT} is the build machine's, byte for byte")
