# Runs check-layers on ROOT and checks its exit code (EXPECTED) and that its
# report names every FRAGMENTS entry.
execute_process(COMMAND ${PYTHON} ${CHECKER} ${ROOT} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL EXPECTED)
  message(FATAL_ERROR "check-layers ${ROOT}: exit ${code}, expected ${EXPECTED}\n${out}${err}")
endif()
foreach(fragment IN LISTS FRAGMENTS)
  string(FIND "${out}" "${fragment}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "check-layers ${ROOT}: no \"${fragment}\" in its report\n${out}${err}")
  endif()
endforeach()
