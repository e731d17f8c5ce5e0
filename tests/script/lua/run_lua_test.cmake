# Runs cove-lua on SCRIPT (with ARGS before it and "3" after it) and checks
# the exit code against EXPECTED and stderr for FRAGMENT.
execute_process(COMMAND ${RUNNER} ${ARGS} ${SCRIPT} 3
                RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 50)
if(NOT code STREQUAL EXPECTED)
  message(FATAL_ERROR "exit code ${code}, expected ${EXPECTED}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(FRAGMENT AND NOT err MATCHES "${FRAGMENT}")
  message(FATAL_ERROR "stderr lacks '${FRAGMENT}':\n${err}")
endif()
# A script error caught by a forwarding step's guard does not stop the run,
# so it is looked for here.
if(err MATCHES "err : ")
  message(FATAL_ERROR "a forwarded call raised:\n${err}")
endif()
