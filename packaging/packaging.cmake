# The manual pages, what `cmake --install` puts where (GNUInstallDirs), and the
# Debian package that `cpack -G DEB` (or the `package` target) makes of it.

# The manual pages, with the version filled in and gzipped for man-db.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/window-section.man)
if(TARGET tovaskel-apply-window)
  set(TOVASKEL_MAN_WINDOW ".TP\n.B \\-\\-window\nShow the program in a window of its own instead of the terminal; see\n.B WINDOW\nbelow.")
  file(READ ${CMAKE_SOURCE_DIR}/docs/man/window-section.man TOVASKEL_MAN_WINDOW_SECTION)
else()
  set(TOVASKEL_MAN_WINDOW ".\\\" --window is listed where the window host is built.")
  set(TOVASKEL_MAN_WINDOW_SECTION ".\\\" and so is its section.")
endif()
set(TOVASKEL_MAN_PAGES tovaskel-apply tovaskel-apply-sim)
set(TOVASKEL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(man_outputs)
foreach(page IN LISTS TOVASKEL_MAN_PAGES)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.1.in ${TOVASKEL_MAN_DIR}/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${TOVASKEL_MAN_DIR}/${page}.1.gz
    COMMAND gzip -9 -n -c ${page}.1 > ${page}.1.gz
    DEPENDS ${TOVASKEL_MAN_DIR}/${page}.1
    WORKING_DIRECTORY ${TOVASKEL_MAN_DIR}
    VERBATIM)
  list(APPEND man_outputs ${TOVASKEL_MAN_DIR}/${page}.1.gz)
endforeach()

# The changelog, in Debian's form; its newest entry must be this version.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^tovaskel-apply \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${changelog_top}\"; "
                      "add an entry for version ${PROJECT_VERSION} first")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(tovaskel_docs ALL DEPENDS ${man_outputs} ${CMAKE_BINARY_DIR}/changelog.gz)

# Install: the programs, their manual pages, and under the doc folder the
# README with its pictures, the licence, the copyright file and the changelog.
# Nothing installed refers back to the source or build tree.
install(TARGETS tovaskel-apply tovaskel-apply-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/screen1.png docs/screen2.png docs/screen3.png docs/web.png
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The telnet service's systemd units, to be copied to /etc/systemd/system by
# whoever serves applicants; nothing is started by the package.
install(FILES packaging/tovaskel-apply-telnet.socket packaging/tovaskel-apply-telnet@.service
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovaskel-apply)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tovaskel-apply developers")
set(CPACK_PACKAGE_CONTACT "tovaskel-apply developers <tovaskel-apply@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "application form of an art group, on an emulated VGA console")
# Lines of the extended description are kept under 80 columns.
if(TARGET tovaskel-apply-window)
  set(description_window
    "It runs in a terminal (xterm, kitty, VTE terminals, tmux, over SSH) or in a\n"
    "window of its own, on an emulated VGA text console.\n")
else()
  set(description_window
    "It runs in a terminal (xterm, kitty, VTE terminals, tmux, over SSH) on an\n"
    "emulated VGA text console.\n")
endif()
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The application form of the art group tovaskel, as it would have been\n"
  "handed out on a DOS disk: three ANSI art screens brought into view with VGA\n"
  "palette fades and cleared with animated wipes, a title menu with a scrolling\n"
  "message, a fifteen-field form, and the record that the applicant sends to\n"
  "the group.\n"
  ${description_window}
  "The package also holds tovaskel-apply-sim, which runs the same program on a\n"
  "simulated PC in virtual time with scripted keys.")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# After the strip, the compiler's .comment section goes too, as dh_strip does.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/strip_comments.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
