# Under Wine, every test of a CTest run shares one Wine session, which a
# fixture opens before the first of them and closes after the last: a test
# whose program started the session would hold its output open until the
# session ends (tools/wine-session/KeepWineSession.cpp says why). Each test
# that runs under Wine adds ORVEL_WINE_SESSION_TEST_PROPERTIES to its own.

add_executable(orvel-wine-session tools/wine-session/KeepWineSession.cpp)
target_link_options(orvel-wine-session PRIVATE -municode)
target_link_libraries(orvel-wine-session PRIVATE user32)

add_test(NAME WineSession.Open
    COMMAND "${CMAKE_CROSSCOMPILING_EMULATOR}" --open-session $<TARGET_FILE:orvel-wine-session>)
add_test(NAME WineSession.Close COMMAND "${CMAKE_CROSSCOMPILING_EMULATOR}" --close-session "${CMAKE_BINARY_DIR}")
set_tests_properties(WineSession.Open PROPERTIES FIXTURES_SETUP OrvelWineSession TIMEOUT 120)
set_tests_properties(WineSession.Close PROPERTIES FIXTURES_CLEANUP OrvelWineSession TIMEOUT 120)

set(ORVEL_WINE_SESSION_TEST_PROPERTIES FIXTURES_REQUIRED OrvelWineSession)
