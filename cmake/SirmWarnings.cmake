# Warnings for the project's own targets: call sirm_target_warnings(target) on every target we define.
add_library(sirm_warnings INTERFACE)
target_compile_options(sirm_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${SIRM_WERROR}>:-Werror>)

function(sirm_target_warnings target)
  target_link_libraries(${target} PRIVATE sirm_warnings)
endfunction()
