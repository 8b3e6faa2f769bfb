# The Debian package, made from the build by `cpack -G DEB` (in the build folder):
# both programs under /usr, with the desktop entry, the icons, the AppStream
# metainfo and the manual pages; binaries stripped, dependencies computed from
# the binaries by dpkg-shlibdeps (Debian's dpkg-dev).

# The package's own documents: the copyright notice and the changelog, compressed
# as Debian keeps the changelog of a package that is its own upstream.
set(_changelog "${PROJECT_BINARY_DIR}/debian/changelog.gz")
add_custom_command(OUTPUT "${_changelog}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/debian"
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" "${PROJECT_SOURCE_DIR}/data/debian/changelog"
            "${_changelog}"
    DEPENDS "${PROJECT_SOURCE_DIR}/data/debian/changelog"
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
add_custom_target(vaultry_debian_changelog ALL DEPENDS "${_changelog}")
install(FILES "${PROJECT_SOURCE_DIR}/data/debian/copyright" "${_changelog}"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/vaultry")

set(CPACK_PACKAGE_NAME vaultry)
set(CPACK_PACKAGE_VENDOR "The Vaultry contributors")
set(CPACK_PACKAGE_CONTACT "The Vaultry contributors <maintainers@vaultry.example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk cataloguer: find on which disk a file lies")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # vaultry_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VAULTRY_HOME_PAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The private folder /usr/lib/vaultry holds the printing module, a library of the
# program's own. (CPack adds an ldconfig call for it to the maintainer scripts,
# which lintian warns about; it does no harm.)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CPACK_PACKAGING_INSTALL_PREFIX}/lib/vaultry")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; the summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vaultry records the folder tree of every disk you own (USB sticks, external
drives, optical discs, internal volumes) into plain-text catalogs, so that you
can find on which disk a file lies without that disk at hand. It browses a
catalog as a tree, searches the selected catalogs for one or two terms and
updates a catalog from its volume.
.
The package holds the desktop program vaultry and vaultry-cli, its companion
for scripts. Catalogs and settings live in the user's XDG folders.")

include(CPack)
