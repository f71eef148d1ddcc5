# Writes the manual page of a program from what its --help prints, gzipped
# the way Debian installs manual pages. Run at build time:
#   cmake -DPROGRAM=path -DNAME=name -DSUMMARY=text -DVERSION=x.y
#         -DSEE_ALSO=a;b -DOUTPUT=name.1.gz -P ManPage.cmake
# The help text goes into the page unchanged (no filling), so the page reads
# like the program's own usage. A program that prints no usage fails the build.
foreach(var PROGRAM NAME SUMMARY VERSION OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ManPage.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${PROGRAM} --help
  OUTPUT_VARIABLE help ERROR_QUIET
  TIMEOUT 30)
if(NOT help MATCHES "[Uu]sage")
  message(FATAL_ERROR "ManPage.cmake: ${PROGRAM} --help printed no usage:\n${help}")
endif()

# roff: a backslash is written \e, a line may not start with a control
# character, a minus in an option is \-.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE "\r" "" help "${help}")
string(STRIP "${help}" help)
roff_text(help "${help}")
roff_text(summary "${SUMMARY}")
roff_text(name "${NAME}")
string(TOUPPER "${NAME}" title)
string(TIMESTAMP date "%Y-%m-%d" UTC)

set(page ".TH \"${title}\" \"1\" \"${date}\" \"dunmarrow-toolkit ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${name} \\- ${summary}\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${help}\n.fi\n")
if(SEE_ALSO)
  set(refs "")
  foreach(other IN LISTS SEE_ALSO)
    roff_text(other "${other}")
    list(APPEND refs ".BR ${other} (1)")
  endforeach()
  list(JOIN refs ",\n" refs)
  string(APPEND page ".SH SEE ALSO\n${refs}\n")
endif()

get_filename_component(dir "${OUTPUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ManPage.cmake: gzip failed for ${plain}")
endif()
