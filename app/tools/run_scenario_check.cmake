# Runs pavix_run_scenario --check on SCENARIO in a fresh WORK folder and
# checks a good run: exit code 0 (the journal holds the records the scenario
# expects, and none of its absent texts is in any file), one printed
# "recorder:fact" line for each journal entry of the session folder (at
# least three), "recorder:finished" printed, no pause by the bar's watchdog,
# and the folder stopped.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${RUNNER} --check ${SCENARIO} ${WORK}
                RESULT_VARIABLE result OUTPUT_VARIABLE printed ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the runner ended with ${result}:\n${errors}")
endif()
string(REGEX MATCHALL "\n?{\"event\":\"recorder:fact\"" facts "${printed}")
list(LENGTH facts fact_count)
if(NOT errors MATCHES "session folder: ([^\n]*)")
  message(FATAL_ERROR "no session folder told:\n${errors}")
endif()
set(folder "${CMAKE_MATCH_1}")
file(GLOB entries ${folder}/events/*.json)
list(LENGTH entries entry_count)
if(fact_count LESS 3 OR NOT fact_count EQUAL entry_count)
  message(FATAL_ERROR "${fact_count} facts printed, ${entry_count} entries journalled:\n${printed}\n${errors}")
endif()
if(NOT printed MATCHES "{\"event\":\"recorder:finished\"")
  message(FATAL_ERROR "no recorder:finished printed:\n${printed}")
endif()
# The runner answers the bar's heartbeat requests as its page: the watchdog
# never pauses the recording.
if(printed MATCHES "IndicatorLost")
  message(FATAL_ERROR "the watchdog paused the recording:\n${printed}")
endif()
if(NOT EXISTS ${folder}/.stopped)
  message(FATAL_ERROR "the session folder was not stopped:\n${errors}")
endif()
file(REMOVE_RECURSE ${WORK})
