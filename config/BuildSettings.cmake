# Build-time settings of the built-in configuration. They are the only way to change what the program
# reaches: nothing is read at run time. Every value is checked here so that a bad one fails the configure
# step instead of producing a program that cannot work.

set(SIRM_RELEASE_HOST "releases.qelt-sirm.invalid" CACHE STRING
  "Host of the release server: bare host name; https://HOST/init.json and https://HOST/releases/latest.json")
set(SIRM_UPDATE_PUBLIC_KEY "" CACHE STRING
  "Base64 (152 characters) of the minisign public-key file that update packages must be signed with; empty: no self-update")
set(SIRM_TRUSTED_SITE_ORIGINS "" CACHE STRING
  "Semicolon-separated https URL patterns (https://[*.]domain[:port][/path]) whose pages may call commands")
set(SIRM_INIT_CONFIG_URLS "" CACHE STRING
  "Semicolon-separated http(s) URLs replacing https://HOST/init.json (tests, demo)")
set(SIRM_UPDATER_ENDPOINTS "" CACHE STRING
  "Semicolon-separated http(s) URLs replacing https://HOST/releases/latest.json (tests, demo)")

include(${CMAKE_CURRENT_LIST_DIR}/BuildSettingsCheck.cmake)

# A C++ initializer list of raw string literals; the values hold no ")\"" (checked above).
function(sirm_string_array out list)
  set(items "")
  foreach(item IN LISTS list)
    string(APPEND items "\n    std::string_view{R\"setting(${item})setting\"},")
  endforeach()
  list(LENGTH list count)
  set(${out} "std::array<std::string_view, ${count}>{${items}\n}" PARENT_SCOPE)
endfunction()

sirm_string_array(SIRM_GEN_TRUSTED_SITE_ORIGINS "${SIRM_TRUSTED_SITE_ORIGINS}")
sirm_string_array(SIRM_GEN_INIT_CONFIG_URLS "${SIRM_EFFECTIVE_INIT_CONFIG_URLS}")
sirm_string_array(SIRM_GEN_UPDATER_ENDPOINTS "${SIRM_EFFECTIVE_UPDATER_ENDPOINTS}")
# The template also serves the end-to-end tests' program, which has settings of its own (tests/e2e).
set(SIRM_BUILD_SETTINGS_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in CACHE INTERNAL "")
configure_file(${SIRM_BUILD_SETTINGS_TEMPLATE}
               ${PROJECT_BINARY_DIR}/generated/config/build_settings.hpp @ONLY)
