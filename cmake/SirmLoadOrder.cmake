# Where the program's start goes before main: the dynamic loader binds every symbol that a library's
# relocations name by walking the process's list of libraries in order, the program's own direct
# dependencies first, then theirs. A few libraries that the web engine brings bind tens of thousands of
# their own symbols at every start (a speech voice's tables, the script engine, the GL dispatcher), and they
# sit deep in that list, so each of those lookups passes a hundred libraries or more first: most of the
# ~130 ms between exec and main (LD_DEBUG=bindings counts the bindings per library). Named as the
# program's first dependencies, they are found a few steps in, and main is reached 30-40 ms sooner.
#
# The candidates are the libraries with the most bindings on this system's WebKitGTK, none of which exports a
# name that another library of the engine also exports, so moving them forward changes no symbol's owner.
# Only those the web engine really loads (ldd of it at configure time) are named: another engine build
# loses at most the gain, never a dependency it does not have. Sanitizer builds keep the usual order, in
# which the sanitizer's runtime must come first.
set(SIRM_LOAD_ORDER_FRONT
    libflite_cmu_time_awb libjavascriptcoregtk-4.1 libepoxy libglib-2.0 libsqlite3 libwebkit2gtk-4.1
    libgobject-2.0 libyuv libgio-2.0)

# The candidates the engine loads, as paths; computed once per configure.
set(SIRM_LOAD_ORDER_LIBRARIES "")
find_program(SIRM_LDD ldd)
pkg_get_variable(sirm_engine_dir webkit2gtk-4.1 libdir)
if(SIRM_LDD AND EXISTS "${sirm_engine_dir}/libwebkit2gtk-4.1.so")
  execute_process(COMMAND ${SIRM_LDD} "${sirm_engine_dir}/libwebkit2gtk-4.1.so"
                  OUTPUT_VARIABLE sirm_engine_listing RESULT_VARIABLE sirm_ldd_status ERROR_QUIET)
  if(sirm_ldd_status EQUAL 0)
    # The engine is not in its own listing.
    string(APPEND sirm_engine_listing "\n\tlibwebkit2gtk-4.1.so.0 => ${sirm_engine_dir}/libwebkit2gtk-4.1.so.0 (0)\n")
    foreach(name IN LISTS SIRM_LOAD_ORDER_FRONT)
      string(REGEX MATCH "[ \t]${name}\\.so[.0-9]* => ([^ \t\n]+)" hit "${sirm_engine_listing}")
      if(hit AND EXISTS "${CMAKE_MATCH_1}")
        list(APPEND SIRM_LOAD_ORDER_LIBRARIES "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
endif()

function(sirm_front_load_order target)
  if(SIRM_SANITIZE OR NOT SIRM_LOAD_ORDER_LIBRARIES)
    return()
  endif()
  # Link options come before the objects and libraries on the link line, so these lead the program's list.
  target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" ${SIRM_LOAD_ORDER_LIBRARIES}
                      "LINKER:--pop-state")
endfunction()
