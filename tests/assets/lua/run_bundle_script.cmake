# Packs a small content tree (one large bundle among them) into a fresh app
# home with cove-pack, then runs cove-lua on SCRIPT in that home RUNS times
# with ARGS, each run expected to exit with EXPECTED.
set(home ${WORK}/home)
file(REMOVE_RECURSE ${WORK})
set(src ${WORK}/src/Assets/ResPackage)
file(WRITE ${src}/UI/Main/hello.txt "hello")
# Large enough that its decryption is still running when a run ends.
string(REPEAT "0123456789abcdef" 262144 block)
file(WRITE ${src}/UI/Big/big.bytes "${block}${block}${block}${block}")
# The key every run starts with, before a package record replaces it.
file(WRITE ${WORK}/key "CoveECod")
execute_process(COMMAND ${PACKER} bundles ${WORK}/src ${home}/persistent/HotData/Android --key-file ${WORK}/key
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cove-pack failed (${code}):\n${out}\n${err}")
endif()
foreach(run RANGE 1 ${RUNS})
  execute_process(COMMAND ${RUNNER} --home ${home} ${ARGS} ${SCRIPT}
                  RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 50)
  if(NOT code STREQUAL EXPECTED)
    message(FATAL_ERROR "run ${run}: exit code ${code}, expected ${EXPECTED}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endforeach()
