# Runs the benchmarks once on small inputs and checks that they worked: exit
# code 0 and every figure printed. Times are not judged; on a shared machine
# they say nothing in a test. The allocations per record are a count, not a
# time, and must be none.
execute_process(
  COMMAND ${BENCH} --records 2000 --cold-records 2000 --small-records 1000 --rounds 1
          --cold-rounds 1 --memory-runs 1 --typed 30 --escapes 2
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "peltaro_bench failed: ${result}")
endif()
foreach(figure IN ITEMS "C floor program: the update run's lines and user file, [0-9]+ records +checked"
                        "warm \\(a\\)/\\(c\\) [0-9.]+" "warm \\(a\\)/\\(b\\) [0-9.]+"
                        "cold \\(a\\)/\\(d\\) per round [0-9.]+-[0-9.]+, median [0-9.]+"
                        "cold \\(a\\)/\\(c\\) [0-9.]+"
                        "cold \\(a\\)/\\(e\\) per round [0-9.]+-[0-9.]+, median [0-9.]+"
                        "fresh 1000: update run / floor per round [0-9.]+-[0-9.]+, median [0-9.]+"
                        "aged 1000: update run / floor per round [0-9.]+-[0-9.]+, median [0-9.]+"
                        "fresh 2000: update run / floor per round [0-9.]+-[0-9.]+, median [0-9.]+"
                        "aged 2000: update run / floor per round [0-9.]+-[0-9.]+, median [0-9.]+"
                        "fresh 2000: update run / cat per round [0-9.]+-[0-9.]+, median [0-9.]+"
                        "fresh 2000: update run / dd [0-9.]+" "silent pty / redirected [0-9.]+"
                        "allocations per record 0\\.0000 "
                        "ru_maxrss .* difference [-+][0-9.]+ MiB"
                        "VmHWM .* difference [-+][0-9.]+ MiB"
                        "start-up no settings file / true per round [0-9.]+-[0-9.]+, median [0-9.]+x"
                        "start-up --version / true per round [0-9.]+-[0-9.]+, median [0-9.]+x"
                        "until field 1 +[0-9]+ bytes"
                        "per typed character \\(30 typed\\) +[0-9.]+ bytes"
                        "erased line +[0-9.]+ ms median"
                        "Backspace mid-field +[0-9]+ bytes" "Delete mid-field +[0-9]+ bytes"
                        "Backspace at the end +[0-9]+ bytes" "Enter to the next field +[0-9]+ bytes")
  if(NOT output MATCHES "${figure}")
    message(FATAL_ERROR "peltaro_bench printed no figure matching ${figure}")
  endif()
endforeach()
