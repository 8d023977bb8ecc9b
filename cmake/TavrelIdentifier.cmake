# tavrel_identifier_parts(ADDRESS PREFIX): the reverse-domain application identifier of a service
# address, as the program computes it from its parsed address ("https://tavrel.school.example/"
# -> "com.tavrel.school"), for what the build names before the program exists (the Windows
# resources' company, the desktop files' names in the tests). Sets PREFIX_IDENTIFIER and
# PREFIX_COMPANY (the identifier's second part: the host's first label). Stops the configuration
# on an address whose host is not an ASCII domain of at least two labels: the URL parser's
# further forms (IDNA, percent-encoding, IPv4 numbers) are the program's to read, not the build's.
# tests/unit/description checks the result against the program's own function.
function(tavrel_identifier_parts address prefix)
  set(top_level com)
  if(NOT address MATCHES "^[hH][tT][tT][pP][sS]?://([^/?#]*@)?([^/?#:]*)(:[0-9]*)?([/?#].*)?$")
    message(FATAL_ERROR "the service address '${address}' is not an http or https address with "
                        "a host")
  endif()
  string(TOLOWER "${CMAKE_MATCH_2}" host)
  if(NOT host MATCHES "^[a-z0-9_.-]+$")
    message(FATAL_ERROR "the service host '${host}' is not written in ASCII letters, digits, '-' "
                        "and '_' (write an international name in its xn-- form)")
  endif()
  # A trailing dot names the same domain.
  string(REGEX REPLACE "\\.$" "" domain "${host}")
  # The URL parser reads a host whose last label is a number as an IPv4 address.
  string(REGEX REPLACE "^.*\\." "" last "${domain}")
  if(last MATCHES "^([0-9]+|0x[0-9a-f]*)$")
    message(FATAL_ERROR "the service host '${host}' is an IPv4 address, not a domain")
  endif()
  if(NOT domain MATCHES "^([^.]+)\\.([^.]+)")
    message(FATAL_ERROR "the service host '${host}' has fewer than two labels")
  endif()
  set(first "${CMAKE_MATCH_1}")
  set(second "${CMAKE_MATCH_2}")
  set(${prefix}_IDENTIFIER "${top_level}.${first}.${second}" PARENT_SCOPE)
  set(${prefix}_COMPANY "${first}" PARENT_SCOPE)
endfunction()

# As a script (cmake -DADDRESS=... -P TavrelIdentifier.cmake): prints the identifier.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tavrel_identifier_parts("${ADDRESS}" parts)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${parts_IDENTIFIER}")
endif()
