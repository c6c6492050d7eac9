# Tests of the Windows build run under Wine, all in one Wine session: the fixture's first test
# starts it (own Xvfb, prefix and virtual desktop under the build folder, one Wine process kept
# alive so the clipboard and the desktop last for the whole run) and its last test ends it.
add_executable(qv_wine_keeper ${CMAKE_CURRENT_LIST_DIR}/wine_keeper.cpp)

set(QV_WINE_SESSION ${PROJECT_SOURCE_DIR}/scripts/wine_session.sh)
add_test(NAME win32_session_start
         COMMAND ${QV_WINE_SESSION} start ${QV_WINE_DIR} $<TARGET_FILE:qv_wine_keeper>)
add_test(NAME win32_session_stop COMMAND ${QV_WINE_SESSION} stop ${QV_WINE_DIR})
set_tests_properties(win32_session_start PROPERTIES FIXTURES_SETUP wine LABELS win32 TIMEOUT 180)
set_tests_properties(win32_session_stop PROPERTIES FIXTURES_CLEANUP wine LABELS win32 TIMEOUT 60)

# One test per program: starting a Wine process costs far more than a native one, so GoogleTest
# runs all of a program's cases in one process. Now and then a thread that the program starts
# never runs under Wine (seen with std::thread, not with CreateThread), and the program then
# waits for it for ever; the win32 test preset runs a program that timed out once more.
function(qv_add_wine_test name)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine LABELS win32 TIMEOUT 60)
endfunction()
