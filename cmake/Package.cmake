# The Debian package: `cpack -G DEB` in a Release build (tools/package.sh) packs whatever
# `cmake --install` lays out under /usr, so a new program, manual page or completion needs only
# its install rule.  cmake/package_staging.cmake then does what Debian asks of every package
# (compressed manual pages, copyright and changelog in /usr/share/doc/quillon), and the
# maintainer scripts (cmake/debian/maintainer-script.in) let udev apply the device rule at once.
set(QUILLON_PACKAGE_MAINTAINER "The QUILLON developers <quillon@quillon.example>" CACHE STRING
    "Maintainer field of the Debian package: name <address>")
set(QUILLON_PACKAGE_SECTION "electronics" CACHE STRING "Section field of the Debian package")
set(QUILLON_PACKAGE_PRIORITY "optional" CACHE STRING "Priority field of the Debian package")

set(debian ${CMAKE_CURRENT_LIST_DIR}/debian)

# quillon_wrap_words(<out> <width> <text>): <text> as lines of at most <width> characters.
function(quillon_wrap_words out width text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t\r\n]+" ";" words "${text}")
  set(lines)
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER width)
      list(APPEND lines "${line}")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  list(APPEND lines "${line}")
  list(JOIN lines "\n" wrapped)
  set(${out} "${wrapped}" PARENT_SCOPE)
endfunction()

# The package's description is the software centre's: its untranslated summary as the
# synopsis, its paragraphs and list items as the extended description.
function(quillon_description_from_metainfo out metainfo)
  file(READ "${metainfo}" xml)
  if(NOT xml MATCHES "<summary>([^<]+)</summary>")
    message(FATAL_ERROR "${metainfo}: no <summary>")
  endif()
  set(text "${CMAKE_MATCH_1}")
  if(NOT xml MATCHES "<description>(.*)</description>")
    message(FATAL_ERROR "${metainfo}: no <description>")
  endif()
  string(REGEX MATCHALL "<(p|li)>[^<]+</(p|li)>" blocks "${CMAKE_MATCH_1}")
  set(in_list FALSE)
  foreach(block IN LISTS blocks)
    string(REGEX REPLACE "</?(p|li)>" "" words "${block}")
    foreach(entity "&lt;;<" "&gt;;>" "&quot;;\"" "&apos;;'" "&amp;;&")
      list(GET entity 0 name)
      list(GET entity 1 character)
      string(REPLACE "${name}" "${character}" words "${words}")
    endforeach()
    if(block MATCHES "^<li>")
      # A list shows verbatim (lines with a leading space), each item after a star.
      quillon_wrap_words(item 68 "${words}")
      string(REPLACE "\n" "\n   " item "${item}")
      if(NOT in_list)
        string(APPEND text "\n")
      endif()
      string(APPEND text "\n * ${item}")
      set(in_list TRUE)
    else()
      quillon_wrap_words(paragraph 72 "${words}")
      string(APPEND text "\n\n${paragraph}")
      set(in_list FALSE)
    endif()
  endforeach()
  # The synopsis is followed directly by the first paragraph.
  string(REGEX REPLACE "^([^\n]*)\n\n" "\\1\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

configure_file(${debian}/copyright.in ${PROJECT_BINARY_DIR}/package/copyright @ONLY)
# After installing and after removing the rule, udev is told (cmake/debian/maintainer-script.in).
foreach(script "postinst;configure" "postrm;remove")
  list(GET script 0 QUILLON_SCRIPT_NAME)
  list(GET script 1 QUILLON_SCRIPT_ACTION)
  configure_file(${debian}/maintainer-script.in ${PROJECT_BINARY_DIR}/package/${QUILLON_SCRIPT_NAME}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # quillon_<version>_<arch>.deb
quillon_description_from_metainfo(CPACK_DEBIAN_PACKAGE_DESCRIPTION
                                  ${PROJECT_BINARY_DIR}/${QUILLON_APP_ID}.metainfo.xml)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "${QUILLON_PACKAGE_SECTION}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "${QUILLON_PACKAGE_PRIORITY}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLON_PROJECT_URL}")
# The libraries come from dpkg-shlibdeps; what the window loads at run time it cannot see: the
# toolkit's X11 and Wayland platform plugins and the faces that the skin asks for (Noto Sans,
# Noto Sans/Serif CJK, i18n/fonts.h).  xdg-open opens the manual's documents; an https update
# server is verified against the CA store of ca-certificates.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, fonts-noto-core, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/postinst
                                       ${PROJECT_BINARY_DIR}/package/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_staging.cmake)
# Read by package_staging.cmake, which runs inside cpack.
set(CPACK_QUILLON_COPYRIGHT ${PROJECT_BINARY_DIR}/package/copyright)
set(CPACK_QUILLON_CHANGELOG ${debian}/changelog)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
