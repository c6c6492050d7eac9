# Libraries of the Windows cross build. Debian ships nlohmann-json and fmt as host headers only;
# putting /usr/include on the cross include path would pull in glibc's headers, so each library's
# own folder is linked into a folder of its own and fmt is used header-only.
set(QV_WIN32_HOST_INCLUDE ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${QV_WIN32_HOST_INCLUDE})
foreach(lib nlohmann fmt)
  file(CREATE_LINK /usr/include/${lib} ${QV_WIN32_HOST_INCLUDE}/${lib} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${QV_WIN32_HOST_INCLUDE})
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${QV_WIN32_HOST_INCLUDE})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

# The test programs run under Wine through scripts/wine_run.sh, inside the session that the win32
# test fixture starts (its own prefix, display and virtual desktop in the build folder).
set(QV_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine_run.sh ${QV_WINE_DIR})
