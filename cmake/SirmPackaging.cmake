# Installation and the Debian package (cpack -G DEB in the build folder): the program, its desktop entry and
# the icons of the bundle icon list drawn at their sizes. The icon list also names a macOS and a Windows
# icon file; a Linux package has no use for them.
include(GNUInstallDirs)

if(NOT TARGET qelt-sirm OR NOT TARGET sirm_make_icon OR NOT SIRM_BUILD_PACKAGE)
  return()
endif()

set(SIRM_PACKAGE_CONTACT "Harbenwrights <qelt-sirm@harbenwrights.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

install(TARGETS qelt-sirm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/qelt-sirm.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# icons/32x32.png, icons/128x128.png and icons/128x128@2x.png: pixel size and icon theme folder.
set(icon_dir ${PROJECT_BINARY_DIR}/packaging/icons)
set(icon_files)
foreach(icon IN ITEMS "32;32x32" "128;128x128" "256;128x128@2")
  list(GET icon 0 pixels)
  list(GET icon 1 theme_dir)
  set(file ${icon_dir}/${theme_dir}/qelt-sirm.png)
  add_custom_command(
    OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}/${theme_dir}
    COMMAND sirm_make_icon --png ${pixels} ${file}
    DEPENDS sirm_make_icon
    COMMENT "Drawing the ${pixels} x ${pixels} icon"
    VERBATIM)
  list(APPEND icon_files ${file})
  install(FILES ${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${theme_dir}/apps)
endforeach()
add_custom_target(sirm_package_icons ALL DEPENDS ${icon_files})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelt-sirm)
set(CPACK_PACKAGE_VENDOR Harbenwrights)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Hosts a family of web apps in native windows with tabs")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "QELT Sirm opens web applications in frameless windows with a tab strip, keeps versioned bundles of "
       "them in a local cache, serves them from a loopback server and remembers its windows and tabs between "
       "runs.")
set(CPACK_PACKAGE_CONTACT ${SIRM_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded when a transfer first needs it, so the library scan does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
# Opening the log and data folders goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
