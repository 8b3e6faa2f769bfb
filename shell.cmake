# The Qt shell: the main window, the busy protocol, the catalog list and the tree
# model, built into vaultry_shell; the program vaultry; the shell's benchmark.
# Included by CMakeLists.txt when VAULTRY_SHELL is on.

add_library(vaultry_shell STATIC
    app/Applic.cpp
    app/ApplicCommands.cpp
    app/ApplicSettings.cpp
    app/Busy.cpp
    app/SingleInstance.cpp
    browse/CatalogTreeModel.cpp
    browse/ResultJump.cpp
    browse/ResultList.cpp
    browse/ResultText.cpp
    browse/Search.cpp
    browse/Viewer.cpp
    catalog/CatalogList.cpp
    catalog/CatalogManagement.cpp
    dialogs/AuxiliaryCommands.cpp
    dialogs/DialogTools.cpp
    dialogs/NameEditDialog.cpp
    dialogs/RtfReader.cpp
    dialogs/Window_About.cpp
    dialogs/Window_Filter.cpp
    dialogs/Window_Rename.cpp
    dialogs/Window_Shortcuts.cpp
    dialogs/DriveDialog.cpp
    dialogs/Window_New.cpp
    dialogs/Window_Update.cpp
    scan/AddUpdate.cpp
)
set_target_properties(vaultry_shell PROPERTIES AUTOMOC ON)
target_link_libraries(vaultry_shell PUBLIC vaultry_core Qt6::Widgets Qt6::PrintSupport Qt6::Network)
# The About window's default web address, unless Settings.ini names another.
set_property(SOURCE dialogs/Window_About.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS "VAULTRY_HOME_PAGE=\"${VAULTRY_HOME_PAGE}\"")
# The application icon, drawn by the About window.
qt_add_resources(vaultry_shell "vaultry_icons" PREFIX "/icons" BASE data/icons FILES
    data/icons/vaultry-16.png data/icons/vaultry-32.png data/icons/vaultry-48.png
    data/icons/vaultry-64.png data/icons/vaultry-128.png data/icons/vaultry-256.png)

# The program, with Catalogs/ and Settings.ini beside it.
add_executable(vaultry app/main.cpp)
set_target_properties(vaultry PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(vaultry PRIVATE vaultry_shell)

# Functions.rtf lies beside the program, in the build folder as in an installation.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/Functions.rtf
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${CMAKE_CURRENT_SOURCE_DIR}/data/Functions.rtf ${CMAKE_BINARY_DIR}/Functions.rtf
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/Functions.rtf
    COMMENT "Copying Functions.rtf beside the program")
add_custom_target(vaultry_functions_rtf ALL DEPENDS ${CMAKE_BINARY_DIR}/Functions.rtf)
add_dependencies(vaultry vaultry_functions_rtf)

# Installation: Vaultry is portable and keeps its catalogs and settings beside the
# executable, so the program and Functions.rtf go into a folder of their own,
# <prefix>/lib/vaultry, with a link in <prefix>/bin; the desktop entry and the
# icons go where the desktop looks for them.
include(GNUInstallDirs)
set(VAULTRY_INSTALL_DIR "lib/vaultry" CACHE STRING
    "Folder under the prefix that holds the program, its catalogs and settings (relative)")
install(TARGETS vaultry RUNTIME DESTINATION ${VAULTRY_INSTALL_DIR})
install(FILES data/Functions.rtf DESTINATION ${VAULTRY_INSTALL_DIR})
foreach(_size 16 32 48 64 128 256)
    install(FILES data/icons/vaultry-${_size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
            RENAME vaultry.png)
endforeach()
install(FILES data/icons/vaultry.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The desktop entry names the installed program by its full path, known only when
# installing (cmake --install --prefix may choose another prefix).
install(CODE "
    set(VAULTRY_EXEC \"\${CMAKE_INSTALL_PREFIX}/${VAULTRY_INSTALL_DIR}/vaultry\")
    set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(_entry \"\${_root}/${CMAKE_INSTALL_DATADIR}/applications/vaultry.desktop\")
    message(STATUS \"Installing: \${_entry}\")
    configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/data/vaultry.desktop.in\" \"\${_entry}\" @ONLY)
    set(_link \"\${_root}/${CMAKE_INSTALL_BINDIR}/vaultry\")
    message(STATUS \"Installing: \${_link}\")
    file(MAKE_DIRECTORY \"\${_root}/${CMAKE_INSTALL_BINDIR}\")
    file(RELATIVE_PATH _target \"\${_root}/${CMAKE_INSTALL_BINDIR}\"
         \"\${_root}/${VAULTRY_INSTALL_DIR}/vaultry\")
    file(CREATE_LINK \"\${_target}\" \"\${_link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_entry}\" \"\${_link}\")
")

if(VAULTRY_BENCH)
    # FillCatalogList of 10,000 catalogs and the cost of the Esc polls.
    add_executable(vaultry-bench-shell bench/shell_bench.cpp)
    set_target_properties(vaultry-bench-shell PROPERTIES
        AUTOMOC ON
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_link_libraries(vaultry-bench-shell PRIVATE vaultry_shell)
    # The find panel's search, opening a million-line catalog, the jump's walk
    # and the window's memory with that catalog shown.
    add_executable(vaultry-bench-browse bench/browse_bench.cpp)
    set_target_properties(vaultry-bench-browse PROPERTIES
        AUTOMOC ON
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_link_libraries(vaultry-bench-browse PRIVATE vaultry_shell)
    # Add through the main window against vaultry-cli scan of the fixture tree.
    add_executable(vaultry-bench-add bench/add_bench.cpp)
    set_target_properties(vaultry-bench-add PROPERTIES
        AUTOMOC ON
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_link_libraries(vaultry-bench-add PRIVATE vaultry_shell)
endif()
