# Installs the build into a fresh prefix and checks the layout: the program and
# its printing module side by side, Functions.rtf in the data folder, the bin
# link, the desktop entry naming the installed program, the metainfo, the
# compressed manual pages and the icons.
# Run as: cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
    lib/vaultry/vaultry
    lib/vaultry/vaultry-print.so
    share/vaultry/Functions.rtf
    bin/vaultry-cli
    share/man/man1/vaultry.1.gz
    share/man/man1/vaultry-cli.1.gz
    share/metainfo/org.example.vaultry.metainfo.xml
    share/doc/vaultry/copyright
    share/applications/vaultry.desktop
    share/icons/hicolor/scalable/apps/vaultry.svg)
foreach(size 16 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/vaultry.png)
endforeach()
foreach(path IN LISTS expected)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "missing after install: ${path}")
    endif()
endforeach()

file(READ_SYMLINK "${PREFIX}/bin/vaultry" link)
if(NOT link STREQUAL "../lib/vaultry/vaultry")
    message(FATAL_ERROR "bin/vaultry links to '${link}'")
endif()

file(STRINGS "${PREFIX}/share/applications/vaultry.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=\"${PREFIX}/lib/vaultry/vaultry\"")
    message(FATAL_ERROR "desktop entry: ${exec}")
endif()
file(STRINGS "${PREFIX}/share/applications/vaultry.desktop" icon REGEX "^Icon=")
if(NOT icon STREQUAL "Icon=vaultry")
    message(FATAL_ERROR "desktop entry: ${icon}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
