# Writes the man page glimmerline-sim(1) with help2man from the runner's own
# help: the flat options, then every command's help. Run with
#   cmake -DRUNNER=... -DHELP2MAN=... -DOUTPUT=... -DVERSION=... -P ManPage.cmake
execute_process(COMMAND ${RUNNER} --help OUTPUT_VARIABLE flatHelp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${RUNNER} --help failed")
endif()
string(REGEX MATCH "COMMAND one of ([^.]*)\\." found "${flatHelp}")
string(REPLACE ", " ";" commands "${CMAKE_MATCH_1}")
if(NOT commands)
  message(FATAL_ERROR "the help of ${RUNNER} lists no commands")
endif()

set(include "[DESCRIPTION]\nglimmerline-sim runs Glimmerline's simulation, fit, batch, line identification and\nfile conversions without a display. The work is grouped by task in commands; the flat\noptions below keep working as they always did.\n\n[COMMANDS]\n")
foreach(command ${commands})
  execute_process(COMMAND ${RUNNER} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${RUNNER} ${command} --help failed")
  endif()
  # Text as it is: backslashes escaped, no line read as a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND include ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
string(APPEND include "\n[SEE ALSO]\nThe manual in the docs folder of the source, and glimmerline(1).\n")
file(WRITE ${OUTPUT}.h2m "${include}")

execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section 1
                        --name "simulate, fit and analyse emission spectra without a display"
                        --include ${OUTPUT}.h2m --output ${OUTPUT} ${RUNNER}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${RUNNER}")
endif()
