# The files a Debian package holds beside the program, made at configure time
# from the project's own LICENSE, CHANGELOG.md and manual page: the
# machine-readable copyright file, the changelog in Debian's format, and it
# and the manual page compressed as Debian wants them (gzip -9 without a name
# or time stamp, so that the same sources give the same bytes).

find_program(MODSCOUT_GZIP gzip REQUIRED)

# Compresses `input` into `output` with gzip -9 -n.
function(modscout_gzip input output)
  execute_process(COMMAND ${MODSCOUT_GZIP} -9 -n -c INPUT_FILE ${input} OUTPUT_FILE ${output}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of ${input} failed: ${status}")
  endif()
endfunction()

# Moves the text of ${rest_var} up to its first `separator` into
# ${head_var}, and leaves what follows the separator in ${rest_var} (nothing
# when there is none).
macro(modscout_take_until rest_var separator head_var)
  string(FIND "${${rest_var}}" "${separator}" _at)
  if(_at EQUAL -1)
    set(${head_var} "${${rest_var}}")
    set(${rest_var} "")
  else()
    string(SUBSTRING "${${rest_var}}" 0 ${_at} ${head_var})
    math(EXPR _after "${_at} + 1")
    string(SUBSTRING "${${rest_var}}" ${_after} -1 ${rest_var})
  endif()
endmacro()

# Calls `callback` once per line of the text in ${text_var}, with the line
# in ${line}. The
# lines are taken by position rather than as a CMake list, so that the ";",
# "[", "]" and "\" of a line stay as they are.
macro(modscout_for_each_line text_var callback)
  set(_rest "${${text_var}}")
  while(NOT _rest STREQUAL "")
    modscout_take_until(_rest "\n" line)
    cmake_language(CALL ${callback})
  endwhile()
endmacro()

# The machine-readable copyright file: the notice's year and holder and the
# licence text of LICENSE, whose first line names the licence and whose line
# "Copyright (c) YEAR HOLDER" comes before the permission notice.
function(modscout_debian_copyright license output)
  file(READ ${license} text)
  if(NOT text MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "${license}: not the MIT licence with one copyright line")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  set(notice "${CMAKE_MATCH_2}")
  # Continuation lines of a field start with a blank; an empty line is " .".
  string(REPLACE "\n\n" "\n.\n" notice "${notice}")
  string(REPLACE "\n" "\n " notice "${notice}")
  file(WRITE ${output}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat\n"
    "Comment: LICENSE calls this text the MIT License; Expat is its Debian name.\n"
    "\n"
    "License: Expat\n"
    " ${notice}\n")
endfunction()

# "Dow, DD Mon YYYY" of an ISO date YYYY-MM-DD, as a Debian changelog writes it.
function(modscout_debian_date iso result)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a date YYYY-MM-DD: ${iso}")
  endif()
  set(year_text "${CMAKE_MATCH_1}")
  set(month_text "${CMAKE_MATCH_2}")
  set(day_text "${CMAKE_MATCH_3}")
  # Without leading zeros for math().
  string(REGEX REPLACE "^0+(.)" "\\1" year "${year_text}")
  string(REGEX REPLACE "^0" "" month "${month_text}")
  string(REGEX REPLACE "^0" "" day "${day_text}")
  if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
    message(FATAL_ERROR "not a date YYYY-MM-DD: ${iso}")
  endif()
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  # Days since 1970-01-01, a Thursday, in the proleptic Gregorian calendar,
  # counted in years that start on 1 March.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR weekday "(${days} + 4) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  list(GET weekdays ${weekday} weekday_name)
  set(${result} "${weekday_name}, ${day_text} ${month_name} ${year_text}" PARENT_SCOPE)
endfunction()

# Appends `text` to ${entry} as one change, "  * " and its words wrapped
# before column 80, continuation lines indented by four blanks.
function(modscout_debian_item text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  if(text STREQUAL "")
    return()
  endif()
  set(out "  *")
  set(width 3)
  while(NOT text STREQUAL "")
    modscout_take_until(text " " word)
    string(LENGTH "${word}" length)
    math(EXPR wide "${width} + 1 + ${length}")
    if(wide GREATER 79 AND width GREATER 4)
      string(APPEND out "\n    ${word}")
      math(EXPR width "4 + ${length}")
    else()
      string(APPEND out " ${word}")
      set(width ${wide})
    endif()
  endwhile()
  set(entry "${entry}${out}\n" PARENT_SCOPE)
endfunction()

# The Debian changelog of CHANGELOG.md. Each section "## VERSION - DATE"
# becomes an entry of that version for unstable; a first section
# "## Unreleased" becomes an entry of the next version, `unreleased_version`,
# for UNRELEASED, dated now (or at SOURCE_DATE_EPOCH). Every list item and
# every paragraph of a section is one change. The text before the first
# section is the file's own introduction and is left out. Sets
# ${version_var} to the version of the newest entry.
function(modscout_debian_changelog changelog maintainer unreleased_version output version_var)
  file(READ ${changelog} markdown)
  set(result "")
  set(entry "")
  set(heading "")
  set(item "")
  set(newest "")
  set(released "")

  # Ends the section under way: its entry goes to ${result}.
  macro(_modscout_end_section)
    modscout_debian_item("${item}")
    set(item "")
    if(NOT heading STREQUAL "")
      if(entry STREQUAL "")
        message(FATAL_ERROR "${changelog}: the section \"${heading}\" lists no change")
      endif()
      if(heading STREQUAL "Unreleased")
        if(NOT result STREQUAL "")
          message(FATAL_ERROR "${changelog}: \"Unreleased\" must be the first section")
        endif()
        set(version "${unreleased_version}")
        set(distribution UNRELEASED)
        string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
      elseif(heading MATCHES "^([0-9][0-9A-Za-z.+~]*) - ([0-9-]+)$")
        set(version "${CMAKE_MATCH_1}")
        set(distribution unstable)
        if(released STREQUAL "")
          set(released "${version}")
        endif()
        modscout_debian_date("${CMAKE_MATCH_2}" day)
        set(date "${day} 00:00:00 +0000")
      else()
        message(FATAL_ERROR
                "${changelog}: a section is \"## Unreleased\" or \"## VERSION - YYYY-MM-DD\", "
                "not \"## ${heading}\"")
      endif()
      if(newest STREQUAL "")
        set(newest "${version}")
      endif()
      if(NOT result STREQUAL "")
        string(APPEND result "\n")
      endif()
      string(APPEND result "${PROJECT_NAME} (${version}) ${distribution}; urgency=medium\n\n"
             "${entry}\n -- ${maintainer}  ${date}\n")
    endif()
    set(entry "")
  endmacro()

  macro(_modscout_changelog_line)
    if(line MATCHES "^## (.*[^ ]) *$")
      set(next_heading "${CMAKE_MATCH_1}")
      _modscout_end_section()
      set(heading "${next_heading}")
    elseif(heading STREQUAL "")
      # The introduction.
    elseif(line MATCHES "^[-*] (.*)$")
      modscout_debian_item("${item}")
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]*$")
      modscout_debian_item("${item}")
      set(item "")
    else()
      string(APPEND item " ${line}")
    endif()
  endmacro()

  modscout_for_each_line(markdown _modscout_changelog_line)
  _modscout_end_section()
  if(result STREQUAL "")
    message(FATAL_ERROR "${changelog}: no section \"## VERSION - YYYY-MM-DD\"")
  endif()
  if(NOT released STREQUAL PROJECT_VERSION)
    message(WARNING "${changelog}: the newest release is \"${released}\", "
                    "the project's version ${PROJECT_VERSION}")
  endif()
  file(WRITE ${output} "${result}")
  set(${version_var} "${newest}" PARENT_SCOPE)
endfunction()
