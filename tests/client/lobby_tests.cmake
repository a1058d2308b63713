# The lobby: its IRC client, the list and discovery parsers, the update and
# chat threads on loopback.
floeclash_test(net_irc_client_test SOURCES net/net_irc_client_test.cpp LIBS floeclash_net floeclash_fakes)
floeclash_test(lobby_lines_test SOURCES client/lobby/lobby_lines_test.cpp LIBS floeclash_client)
# Tests that bind the discovery ports or broadcast run in a network namespace
# of their own.
floeclash_test(lobby_update_test SOURCES client/lobby/lobby_update_test.cpp LIBS floeclash_client floeclash_fakes NETNS)
floeclash_test(lobby_chat_test SOURCES client/lobby/lobby_chat_test.cpp LIBS floeclash_client floeclash_fakes)
floeclash_test(lobby_chat_history_test SOURCES client/lobby/lobby_chat_history_test.cpp LIBS floeclash_client)
floeclash_test(lobby_settings_test SOURCES client/lobby/lobby_settings_test.cpp LIBS floeclash_client)
floeclash_test(lobby_ngircd_test SOURCES client/lobby/lobby_ngircd_test.cpp LIBS floeclash_client floeclash_fakes)
floeclash_test(lobby_workers_test SOURCES client/lobby/lobby_workers_test.cpp LIBS floeclash_client floeclash_fakes NETNS)
floeclash_test(lobby_scene_test SOURCES client/lobby/lobby_scene_test.cpp LIBS floeclash_client floeclash_server_process floeclash_fakes NETNS)
# The lobby's GUI drawn by the library under Xvfb in the test process, driven
# with xdotool; its scene's update thread binds the discovery port.
floeclash_test(lobby_gui_test SOURCES client/lobby/lobby_gui_test.cpp client/library_screen.cpp LIBS floeclash_client floeclash_e2e LOCK display NETNS)
target_compile_definitions(lobby_gui_test PRIVATE ${archive_definition})
add_dependencies(lobby_gui_test floeclash_archive)
