# The README that is installed beside the program: the project's README.md
# without the parts about the source tree (the build, the tests, the
# package, links into the sources). Each such part starts with a line
# beginning "<!-- sources only" and ends with the line
# "<!-- end of sources only -->"; both lines go with it, and so does the
# empty line after the end mark. Everything else is kept byte for byte.

set(MODSCOUT_SOURCES_ONLY_BEGIN "<!-- sources only")
set(MODSCOUT_SOURCES_ONLY_END "<!-- end of sources only -->")

function(modscout_installed_readme input output)
  file(READ ${input} rest)
  set(kept "")
  string(LENGTH "${MODSCOUT_SOURCES_ONLY_END}\n" end_length)
  # A mark counts only at the start of a line.
  string(FIND "\n${rest}" "\n${MODSCOUT_SOURCES_ONLY_BEGIN}" begin)
  while(NOT begin EQUAL -1)
    string(SUBSTRING "${rest}" 0 ${begin} before)
    string(SUBSTRING "${rest}" ${begin} -1 rest)
    string(FIND "${rest}" "\n${MODSCOUT_SOURCES_ONLY_END}\n" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${input}: \"${MODSCOUT_SOURCES_ONLY_BEGIN}\" without its end mark")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} part)
    string(FIND "${part}" "\n${MODSCOUT_SOURCES_ONLY_BEGIN}" nested)
    if(NOT nested EQUAL -1)
      message(FATAL_ERROR "${input}: \"${MODSCOUT_SOURCES_ONLY_BEGIN}\" inside another such part")
    endif()
    math(EXPR after "${end} + 1 + ${end_length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(FIND "${rest}" "\n" newline)
    if(newline EQUAL 0)
      string(SUBSTRING "${rest}" 1 -1 rest)
    endif()
    string(APPEND kept "${before}")
    string(FIND "\n${rest}" "\n${MODSCOUT_SOURCES_ONLY_BEGIN}" begin)
  endwhile()
  string(APPEND kept "${rest}")
  string(FIND "\n${kept}" "\n${MODSCOUT_SOURCES_ONLY_END}\n" stray)
  if(NOT stray EQUAL -1)
    message(FATAL_ERROR "${input}: \"${MODSCOUT_SOURCES_ONLY_END}\" without its start")
  endif()
  # A part at the end leaves the empty line before it: the file ends in one newline.
  string(REGEX REPLACE "\n\n+$" "\n" kept "${kept}")
  file(WRITE ${output} "${kept}")
endfunction()
