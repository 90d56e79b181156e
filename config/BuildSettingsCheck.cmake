# Checks the build-time settings and works out the effective endpoint lists. Included by
# BuildSettings.cmake; also runs on its own (cmake -DSIRM_...=... -P BuildSettingsCheck.cmake), which the
# tests use to show that bad values stop the configure step.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# A DNS name: dot-separated labels of lower-case letters, digits and inner hyphens, 1-63 characters each.
function(sirm_check_domain_name what name)
  string(LENGTH "${name}" length)
  if(length EQUAL 0 OR length GREATER 253)
    message(FATAL_ERROR "${what}: '${name}' is not a host name (1 to 253 characters)")
  endif()
  string(REPLACE "." ";" labels "${name}")
  foreach(label IN LISTS labels)
    string(LENGTH "${label}" label_length)
    if(label_length EQUAL 0 OR label_length GREATER 63
       OR NOT label MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?$")
      message(FATAL_ERROR "${what}: '${name}' is not a bare host name (lower-case labels of letters, "
                          "digits and inner hyphens, no scheme, port or path)")
    endif()
  endforeach()
  if(name MATCHES "\\.$" OR name MATCHES "^\\.")
    message(FATAL_ERROR "${what}: '${name}' must not start or end with a dot")
  endif()
endfunction()

function(sirm_check_port what text)
  if(NOT text MATCHES "^[0-9]+$" OR text MATCHES "^0" OR text GREATER 65535)
    message(FATAL_ERROR "${what}: port '${text}' is not a number from 1 to 65535")
  endif()
endfunction()

# Characters that may appear in a configured URL: the URL code points without quotes, backslash, spaces,
# angle brackets and controls, so every value can be embedded in source as it is.
set(SIRM_URL_CHARS "-A-Za-z0-9._~:/?#@!$&()*+,=%")

function(sirm_check_url_list what list)
  foreach(url IN LISTS list)
    if(NOT url MATCHES "^https?://[${SIRM_URL_CHARS}]+$")
      message(FATAL_ERROR "${what}: '${url}' is not an http or https URL of plain URL characters")
    endif()
    if(NOT url MATCHES "^https?://([^/?#:@]+)(:[0-9]+)?([/?#].*)?$")
      message(FATAL_ERROR "${what}: '${url}' needs a host (no user information), an optional port and a path")
    endif()
    if(CMAKE_MATCH_2)
      string(SUBSTRING "${CMAKE_MATCH_2}" 1 -1 port)
      sirm_check_port("${what}" "${port}")
    endif()
  endforeach()
endfunction()

sirm_check_domain_name(SIRM_RELEASE_HOST "${SIRM_RELEASE_HOST}")

if(NOT "${SIRM_UPDATE_PUBLIC_KEY}" STREQUAL "")
  string(LENGTH "${SIRM_UPDATE_PUBLIC_KEY}" key_length)
  # A key file as the signing tool writes it is 113 bytes: its Base64 ends in one "=".
  if(NOT key_length EQUAL 152 OR NOT SIRM_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=?=?$")
    message(FATAL_ERROR "SIRM_UPDATE_PUBLIC_KEY: expected 152 characters of Base64 "
                        "(the Base64 of the two-line public-key file)")
  endif()
endif()

foreach(origin IN LISTS SIRM_TRUSTED_SITE_ORIGINS)
  # https, an optional "*." for subdomains, a complete domain name (at least two labels), then only an
  # optional port and path. Wildcards elsewhere in the host, queries and fragments are refused.
  if(NOT origin MATCHES "^https://(\\*\\.)?([^/:*?#]+)(:[0-9]+)?(/[-A-Za-z0-9._~/*%!$&()+,=@]*)?$")
    message(FATAL_ERROR "SIRM_TRUSTED_SITE_ORIGINS: '${origin}' is not an https pattern "
                        "https://[*.]domain[:port][/path]")
  endif()
  set(host "${CMAKE_MATCH_2}")
  set(port "${CMAKE_MATCH_3}")
  sirm_check_domain_name(SIRM_TRUSTED_SITE_ORIGINS "${host}")
  if(NOT host MATCHES "\\.")
    message(FATAL_ERROR "SIRM_TRUSTED_SITE_ORIGINS: '${origin}' must name a complete domain (a.example)")
  endif()
  if(port)
    string(SUBSTRING "${port}" 1 -1 port)
    sirm_check_port(SIRM_TRUSTED_SITE_ORIGINS "${port}")
  endif()
endforeach()

sirm_check_url_list(SIRM_INIT_CONFIG_URLS "${SIRM_INIT_CONFIG_URLS}")
sirm_check_url_list(SIRM_UPDATER_ENDPOINTS "${SIRM_UPDATER_ENDPOINTS}")

if("${SIRM_INIT_CONFIG_URLS}" STREQUAL "")
  set(SIRM_EFFECTIVE_INIT_CONFIG_URLS "https://${SIRM_RELEASE_HOST}/init.json")
else()
  set(SIRM_EFFECTIVE_INIT_CONFIG_URLS "${SIRM_INIT_CONFIG_URLS}")
endif()
if("${SIRM_UPDATER_ENDPOINTS}" STREQUAL "")
  set(SIRM_EFFECTIVE_UPDATER_ENDPOINTS "https://${SIRM_RELEASE_HOST}/releases/latest.json")
else()
  set(SIRM_EFFECTIVE_UPDATER_ENDPOINTS "${SIRM_UPDATER_ENDPOINTS}")
endif()

