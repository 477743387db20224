# Runs inside cpack on the staged tree, before it is packed (CPACK_PRE_BUILD_SCRIPTS): what
# Debian asks of every package beyond what `cmake --install` lays out.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT IS_DIRECTORY "${root}/usr/bin")
  message(FATAL_ERROR "no staged tree at ${root}")
endif()

# Manual pages go compressed, without a time stamp in the gzip header (reproducible builds).
file(GLOB_RECURSE pages LIST_DIRECTORIES false "${root}/usr/share/man/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$" AND NOT IS_SYMLINK "${page}")
    execute_process(COMMAND gzip -9n "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

set(doc "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_QUILLON_COPYRIGHT}" "${doc}/copyright")
# The changelog's newest entry names the version being packaged: a new version needs an entry.
file(STRINGS "${CPACK_QUILLON_CHANGELOG}" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: the newest entry is not version "
                      "${CPACK_PACKAGE_VERSION}: ${newest}")
endif()
# A native package keeps its changelog as changelog.gz.
file(COPY_FILE "${CPACK_QUILLON_CHANGELOG}" "${doc}/changelog")
execute_process(COMMAND gzip -9n "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${doc}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" PERMISSIONS OWNER_READ OWNER_WRITE
     GROUP_READ WORLD_READ)
