# Run after a GoogleTest program is linked (cmake -P): lists its cases and
# writes the ctest file that runs them in batches of at most `batch` cases to
# a process. Starting a sanitised test program costs more than most of its
# cases take (0.4 s of start-up and leak check for the application's tests),
# so one process per case spent most of ctest's time in start-up. A suite of
# `batch` cases or more is split into batches of its own; smaller suites
# share a batch with their neighbours in the program's listing. Each batch
# writes a JSON report into `results`, from which scripts/test counts cases
# rather than batches.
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
# add_entry(<name> <filter>): one ctest entry, a process of the program.
macro(add_entry name filter)
  math(EXPR entry "${entry} + 1")
  string(APPEND script
    "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${filter}]==] "
    "[==[--gtest_output=json:${results}/${program_name}.${entry}.json]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${timeout} WORKING_DIRECTORY [==[${workdir}]==])\n")
endmacro()

# The small suites gathered for the next shared batch: their names, their
# filters and how many cases they hold.
set(shared_names "")
set(shared_filters "")
set(shared_count 0)
macro(flush_shared)
  if(shared_count GREATER 0)
    list(JOIN shared_names " + " shared_name)
    list(JOIN shared_filters ":" shared_filter)
    add_entry("${shared_name}" "${shared_filter}")
  endif()
  set(shared_names "")
  set(shared_filters "")
  set(shared_count 0)
endmacro()

# add_suite(): the suite in `suite`, its cases in `cases`.
macro(add_suite)
  list(LENGTH cases count)
  if(count EQUAL 0)
    # Nothing to run (every case disabled).
  elseif(count LESS batch)
    math(EXPR shared_after "${shared_count} + ${count}")
    if(shared_after GREATER batch)
      flush_shared()
    endif()
    list(APPEND shared_names "${suite}")
    list(APPEND shared_filters "${suite}.*")
    math(EXPR shared_count "${shared_count} + ${count}")
  else()
    math(EXPR batches "(${count} + ${batch} - 1) / ${batch}")
    if(batches EQUAL 1)
      add_entry("${suite}" "${suite}.*")
    else()
      math(EXPR last "${count} - 1")
      foreach(number RANGE 1 ${batches})
        # Every n-th case: the slow cases of a suite, written side by side,
        # land in different batches.
        math(EXPR first "${number} - 1")
        set(part "")
        foreach(index RANGE ${first} ${last} ${batches})
          list(GET cases ${index} case)
          list(APPEND part "${suite}.${case}")
        endforeach()
        list(JOIN part ":" filter)
        add_entry("${suite} (${number} of ${batches})" "${filter}")
      endforeach()
    endif()
  endif()
endmacro()

set(suite "")
set(cases "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    add_suite()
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
add_suite()
flush_shared()
file(WRITE "${out}" "${script}")
