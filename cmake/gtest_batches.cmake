# Run after a GoogleTest program is linked (cmake -P): lists its cases and
# writes the ctest file that runs them in batches of one suite's cases, at
# most `batch` to a process. Starting a sanitised test program
# costs more than most of its cases take, so one process per case spent
# most of ctest's time in start-up. Each batch writes a JSON report into
# `results`, from which scripts/test counts cases rather than batches.
#   -D program=<test program> -D out=<ctest file> -D results=<folder>
#   -D batch=<cases per batch> -D timeout=<seconds> -D workdir=<folder>
execute_process(COMMAND "${program}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()
# Typed and value-parameterised cases carry their parameter after a '#'.
string(REGEX REPLACE "[ ]+#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
get_filename_component(program_name "${program}" NAME)

set(script "")
set(entry 0)
function(add_batches suite cases)
  list(LENGTH cases count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR batches "(${count} + ${batch} - 1) / ${batch}")
  foreach(number RANGE 1 ${batches})
    if(batches EQUAL 1)
      set(name "${suite}")
      set(filter "${suite}.*")
    else()
      set(name "${suite} (${number} of ${batches})")
      # Every n-th case: the slow cases of a suite, written side by side,
      # land in different batches.
      math(EXPR first "${number} - 1")
      math(EXPR last "${count} - 1")
      set(part "")
      foreach(index RANGE ${first} ${last} ${batches})
        list(GET cases ${index} case)
        list(APPEND part "${suite}.${case}")
      endforeach()
      list(JOIN part ":" filter)
    endif()
    math(EXPR entry "${entry} + 1")
    string(APPEND script
      "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${filter}]==] "
      "[==[--gtest_output=json:${results}/${program_name}.${entry}.json]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${timeout} WORKING_DIRECTORY [==[${workdir}]==])\n")
  endforeach()
  set(entry ${entry} PARENT_SCOPE)
  set(script "${script}" PARENT_SCOPE)
endfunction()

set(suite "")
set(cases "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    add_batches("${suite}" "${cases}")
    set(suite "${CMAKE_MATCH_1}")
    set(cases "")
  elseif(NOT suite STREQUAL "" AND line MATCHES "^  ([^ ]+)$")
    # Disabled cases are left out, as GoogleTest itself leaves them.
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      list(APPEND cases "${case}")
    endif()
  endif()
endforeach()
add_batches("${suite}" "${cases}")
file(WRITE "${out}" "${script}")
