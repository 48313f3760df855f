# Runs the benchmarks once on small inputs and checks that they worked: exit
# code 0 and every figure printed. The figures themselves are not judged; on a
# shared machine they say nothing in a test.
execute_process(
  COMMAND ${BENCH} --records 2000 --small-records 1000 --rounds 1 --memory-runs 1 --typed 30
          --escapes 2
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "peltaro_bench failed: ${result}")
endif()
foreach(figure IN ITEMS "\\(a\\)/\\(b\\) [0-9.]+" "\\(a\\)/\\(c\\) [0-9.]+"
                        "ru_maxrss .* difference [-+][0-9.]+ MiB"
                        "VmHWM .* difference [-+][0-9.]+ MiB" "until field 1 +[0-9]+ bytes"
                        "per typed character \\(30 typed\\) +[0-9.]+ bytes"
                        "erased line +[0-9.]+ ms median")
  if(NOT output MATCHES "${figure}")
    message(FATAL_ERROR "peltaro_bench printed no figure matching ${figure}")
  endif()
endforeach()
