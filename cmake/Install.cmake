# Shared install helpers of the programs' CMakeLists.
include(GNUInstallDirs)

# Installs a manual page compressed, as the desktop's man and a Debian package
# expect it (gzip -9n: no name or time in the header, so every build gives the
# same bytes).
function(vaultry_install_man_page source section)
    get_filename_component(_name "${source}" NAME)
    set(_packed "${PROJECT_BINARY_DIR}/man/${_name}.gz")
    add_custom_command(OUTPUT "${_packed}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
        COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" "${source}" "${_packed}"
        DEPENDS "${source}"
        COMMENT "Compressing the manual page ${_name}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "${_name}" _target)
    add_custom_target("man_${_target}" ALL DEPENDS "${_packed}")
    install(FILES "${_packed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endfunction()
