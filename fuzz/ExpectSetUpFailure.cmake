# Runs a replay program (PROGRAM) over its inputs (INPUTS, a list) where it
# cannot set its inputs up, and passes only when the replay fails and says
# so: it exits non-zero and names the step that failed.
execute_process(COMMAND ${PROGRAM} ${INPUTS} RESULT_VARIABLE result ERROR_VARIABLE errors)
if(result EQUAL 0)
  message(FATAL_ERROR "The replay passed without being able to set its inputs up:\n${errors}")
endif()
if(NOT errors MATCHES "cannot set up the input: [^\n]+ failed")
  message(FATAL_ERROR "The replay failed (${result}) without naming the step that failed:\n${errors}")
endif()
