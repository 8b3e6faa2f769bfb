# The Qt shell: the main window, the busy protocol, the catalog list and the tree
# model, built into vaultry_shell; the program vaultry; the shell's benchmark.
# Included by CMakeLists.txt when VAULTRY_SHELL is on.

add_library(vaultry_shell STATIC
    app/Applic.cpp
    app/ApplicCommands.cpp
    app/Busy.cpp
    browse/CatalogTreeModel.cpp
    catalog/CatalogList.cpp
)
set_target_properties(vaultry_shell PROPERTIES AUTOMOC ON)
target_link_libraries(vaultry_shell PUBLIC vaultry_core Qt6::Widgets Qt6::PrintSupport Qt6::Network)

# The program, with Catalogs/ and Settings.ini beside it.
add_executable(vaultry app/main.cpp)
set_target_properties(vaultry PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(vaultry PRIVATE vaultry_shell)

if(VAULTRY_BENCH)
    # FillCatalogList of 10,000 catalogs and the cost of the Esc polls.
    add_executable(vaultry-bench-shell bench/shell_bench.cpp)
    set_target_properties(vaultry-bench-shell PROPERTIES
        AUTOMOC ON
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_link_libraries(vaultry-bench-shell PRIVATE vaultry_shell)
endif()
