# Runs netrel-cli and checks its exit status and both streams.
#   CLI       the binary
#   CLI_ARGS  its arguments, separated by spaces
#   EXPECT    "report": a seeded JSON run with --seed 1;
#             "usage-error": exit status 2 and one line on stderr only;
#             "readme": the output equals the README's example, the fenced
#             block after the line "<!-- example: netrel-cli CLI_ARGS -->"
#             "write-error": standard output is /dev/full; exit status 1
#             and one line on stderr
#             "out-of-memory": run with its address space held to 53 MB;
#             exit status 1, nothing on stdout and the one line that says so
#   README    the README, for "readme"
separate_arguments(args UNIX_COMMAND "${CLI_ARGS}")
if(EXPECT STREQUAL "write-error")
  execute_process(COMMAND "${CLI}" ${args}
    RESULT_VARIABLE status OUTPUT_FILE /dev/full ERROR_VARIABLE err)
elseif(EXPECT STREQUAL "out-of-memory")
  execute_process(COMMAND sh -c "ulimit -v 53000 && exec \"$0\" \"$@\"" "${CLI}" ${args}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
else()
  execute_process(COMMAND "${CLI}" ${args}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()

if(EXPECT STREQUAL "report")
  if(NOT status STREQUAL "0" OR NOT err STREQUAL "")
    message(FATAL_ERROR "netrel-cli ${CLI_ARGS}: exit status ${status}, stderr: ${err}")
  endif()
  string(JSON seed ERROR_VARIABLE json_error GET "${out}" seed)
  if(json_error)
    message(FATAL_ERROR "netrel-cli ${CLI_ARGS}: not a JSON report (${json_error}):\n${out}")
  endif()
  string(JSON tc ERROR_VARIABLE json_error GET "${out}" Tc)
  if(json_error OR NOT seed EQUAL 1 OR NOT tc GREATER 0)
    message(FATAL_ERROR "netrel-cli ${CLI_ARGS}: seed ${seed}, Tc ${tc} ${json_error}")
  endif()
elseif(EXPECT STREQUAL "usage-error")
  if(NOT status STREQUAL "2" OR NOT out STREQUAL "" OR NOT err MATCHES "^netrel-cli: [^\n]+\n$")
    message(FATAL_ERROR "netrel-cli ${CLI_ARGS}: exit status ${status}\nstdout: ${out}\nstderr: ${err}")
  endif()
elseif(EXPECT STREQUAL "readme")
  file(READ "${README}" readme)
  set(marker "<!-- example: netrel-cli ${CLI_ARGS} -->\n```text\n")
  string(FIND "${readme}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${README} has no example of netrel-cli ${CLI_ARGS}")
  endif()
  string(LENGTH "${marker}" marker_length)
  math(EXPR at "${at} + ${marker_length}")
  string(SUBSTRING "${readme}" ${at} -1 rest)
  string(FIND "${rest}" "```" end)
  string(SUBSTRING "${rest}" 0 ${end} example)
  if(NOT status STREQUAL "0" OR NOT out STREQUAL example)
    message(FATAL_ERROR "netrel-cli ${CLI_ARGS} no longer prints the README's example:\n${out}")
  endif()
elseif(EXPECT STREQUAL "write-error")
  if(NOT status STREQUAL "1" OR NOT err MATCHES "^netrel-cli: [^\n]+\n$")
    message(FATAL_ERROR "netrel-cli ${CLI_ARGS} > /dev/full: exit status ${status}, stderr: ${err}")
  endif()
elseif(EXPECT STREQUAL "out-of-memory")
  if(NOT status STREQUAL "1" OR NOT out STREQUAL "" OR
     NOT err STREQUAL "netrel-cli: Недостаточно памяти для выполнения команды\n")
    message(FATAL_ERROR "netrel-cli ${CLI_ARGS} in 53 MB: exit status ${status}, stderr: ${err}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be report, usage-error, readme, write-error or out-of-memory, not \"${EXPECT}\"")
endif()
