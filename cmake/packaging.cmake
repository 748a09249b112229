# Installing and packaging: the manual pages and shell completion scripts are
# written by the freshly built tv from its own command tree (so they cannot
# fall behind it), installed where Debian's man and shells look for them,
# and packed into a .deb by `cpack -G DEB` in the build folder.
#
# Not for the Windows build (scripts/package-windows.sh makes its zip), nor
# when cross-compiling (the built tv cannot run here), nor under the
# sanitizers (a build step that runs tv would fail on their reports).
if(WIN32 OR CMAKE_CROSSCOMPILING OR TV_SANITIZE OR NOT TARGET tv)
  return()
endif()

include(GNUInstallDirs)

# The date in the pages' footer: SOURCE_DATE_EPOCH when set, so a rebuild
# of the same sources gives the same package.
string(TIMESTAMP TV_MAN_DATE "%Y-%m-%d" UTC)
set(TV_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
set(TV_MAN_STAMP ${TV_DOC_DIR}/man.stamp)
set(TV_COMPLETIONS ${TV_DOC_DIR}/completion/tv ${TV_DOC_DIR}/completion/_tv ${TV_DOC_DIR}/completion/tv.fish)
find_program(TV_GZIP gzip REQUIRED)
configure_file(${CMAKE_SOURCE_DIR}/tools/tv-mock/tv-mock.1.in ${TV_DOC_DIR}/tv-mock.1 @ONLY)

# The page names follow the command tree, so the folder is rebuilt whole and
# a stamp stands for it. gzip -n: no time stamp, so the pages are reproducible.
add_custom_command(
  OUTPUT ${TV_MAN_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TV_DOC_DIR}/man1
  COMMAND $<TARGET_FILE:tv> __manpages --date ${TV_MAN_DATE} ${TV_DOC_DIR}/man1
  COMMAND ${CMAKE_COMMAND} -E copy ${TV_DOC_DIR}/tv-mock.1 ${TV_DOC_DIR}/man1/
  COMMAND sh -c "${TV_GZIP} -9nf '${TV_DOC_DIR}/man1/'*.1"
  COMMAND ${CMAKE_COMMAND} -E touch ${TV_MAN_STAMP}
  DEPENDS tv ${TV_DOC_DIR}/tv-mock.1
  COMMENT "Writing the manual pages"
  VERBATIM)
add_custom_command(
  OUTPUT ${TV_COMPLETIONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_DOC_DIR}/completion
  COMMAND sh -c "'$<TARGET_FILE:tv>' completion bash >'${TV_DOC_DIR}/completion/tv'"
  COMMAND sh -c "'$<TARGET_FILE:tv>' completion zsh >'${TV_DOC_DIR}/completion/_tv'"
  COMMAND sh -c "'$<TARGET_FILE:tv>' completion fish >'${TV_DOC_DIR}/completion/tv.fish'"
  DEPENDS tv
  COMMENT "Writing the shell completion scripts"
  VERBATIM)
# The Debian changelog of the package, compressed as policy asks.
set(TV_PACKAGE_MAINTAINER "The tv developers <tv@example.org>" CACHE STRING "Maintainer field of the .deb")
string(TIMESTAMP TV_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${TV_DOC_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${TV_DOC_DIR}/changelog.gz
  COMMAND ${TV_GZIP} -9nfk ${TV_DOC_DIR}/changelog
  DEPENDS ${TV_DOC_DIR}/changelog
  VERBATIM)
add_custom_target(tv_docs ALL DEPENDS ${TV_MAN_STAMP} ${TV_COMPLETIONS} ${TV_DOC_DIR}/changelog.gz)

install(TARGETS tv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tv-mock)
  install(TARGETS tv-mock RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${TV_DOC_DIR}/man1/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 FILES_MATCHING PATTERN "*.1.gz")
install(FILES ${TV_DOC_DIR}/completion/tv DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${TV_DOC_DIR}/completion/_tv DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${TV_DOC_DIR}/completion/tv.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${TV_DOC_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tv)

# cpack -G DEB in the build folder makes tv_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tv developers")
set(CPACK_PACKAGE_CONTACT "${TV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line client for the Tervano market analytics service")
# The long description; CPack puts the summary line before it.
set(CPACK_PACKAGE_DESCRIPTION "tv reaches the Tervano market analytics service from the command line:
screener searches, trading signals, OHLCV candles, analytics, technical
analysis, news, AI trade setups and quotas over its REST API, and calendar
events and the user's portfolio over its MCP endpoint.
.
Results come as aligned tables, JSON, JSON Lines or CSV, cut down to
selected fields; a dry run prints the exact request instead of sending it.
A full-screen terminal browser shows markets, signals and price charts.
The package also holds tv-mock, a local stand-in for the service.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# libcurl is opened at run time (libcurl.so.4, with CURLOPT_PROTOCOLS_STR from
# 7.85), so the library scan cannot see it; the scan finds the rest.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
