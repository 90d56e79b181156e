# Warnings for the project's own targets: call sirm_target_warnings(target) on every target we define.
add_library(sirm_warnings INTERFACE)
set(sirm_gcc12_optimized
    "$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>")
target_compile_options(sirm_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${SIRM_WERROR}>:-Werror>
  # GCC 12 with optimization raises false alarms inside libstdc++ and Boost.Asio themselves (an overlapping
  # memcpy in string concatenation, null dereferences in stream iterators and the scheduler, strings of
  # aggregate arrays "maybe uninitialized"; fixed in GCC 13) that would fail every optimized build. These
  # warnings need optimization to find anything, and debug builds keep them.
  $<$<AND:${sirm_gcc12_optimized}>:-Wno-restrict>
  $<$<AND:${sirm_gcc12_optimized}>:-Wno-null-dereference>
  $<$<AND:${sirm_gcc12_optimized}>:-Wno-maybe-uninitialized>
  # A unity build compiles each source as an include of a generated file, so GCC takes every type of the
  # source for a header's and warns that coroutine frames and members use its anonymous namespace.
  $<$<BOOL:${CMAKE_UNITY_BUILD}>:-Wno-subobject-linkage>)

function(sirm_target_warnings target)
  target_link_libraries(${target} PRIVATE sirm_warnings)
endfunction()
