# Tests of the game program and of the data archive's generator.
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)

# Music files made on the spot: real tracks and hostile ones.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
add_library(floeclash_track_maker STATIC support/track_maker.cpp)
target_link_libraries(floeclash_track_maker PUBLIC PkgConfig::VORBISENC)
target_include_directories(floeclash_track_maker PUBLIC ${PROJECT_SOURCE_DIR})

# Tools for tests that run the real program under Xvfb; later screens reuse them.
add_library(floeclash_e2e STATIC
  e2e/archive_entries.cpp e2e/child_process.cpp e2e/contrast.cpp e2e/frame_counter.cpp e2e/password_dialog.cpp e2e/pixels.cpp
  e2e/sheet_font.cpp
  e2e/sound_server.cpp e2e/x_session.cpp
  e2e/xvfb.cpp)
target_link_libraries(floeclash_e2e PUBLIC PkgConfig::CLANLIB_CLIENT PNG::PNG X11::X11)
# Counts the game program's page flips from inside it (preloaded).
add_library(floeclash_swap_counter SHARED e2e/swap_counter.cpp)
target_link_libraries(floeclash_swap_counter PRIVATE ${CMAKE_DL_LIBS} X11::X11)
# The game program in a temporary tree under Xvfb, driven with xdotool.
add_library(floeclash_game_run STATIC e2e/game_run.cpp)
target_link_libraries(floeclash_game_run PUBLIC floeclash_e2e floeclash_test_support GTest::gtest)
target_compile_definitions(floeclash_game_run PRIVATE FLOECLASH_KEPT_RUNS="${CMAKE_BINARY_DIR}/kept-runs")
add_executable(e2e_close_window e2e/close_window.cpp)
floeclash_test(e2e_text_check_test SOURCES e2e/e2e_text_check_test.cpp LIBS floeclash_e2e)
target_link_libraries(e2e_close_window PRIVATE floeclash_e2e)

set(archive_definition FLOECLASH_ARCHIVE="${FLOECLASH_ARCHIVE}")

floeclash_test(client_keys_test SOURCES client/app/client_keys_test.cpp LIBS floeclash_client)
floeclash_test(client_held_keys_test SOURCES client/app/client_held_keys_test.cpp LIBS floeclash_client floeclash_e2e X11::Xtst LOCK display)
floeclash_test(client_pointer_test SOURCES client/app/client_pointer_test.cpp LIBS floeclash_client)
floeclash_test(client_frame_pacer_test SOURCES client/app/client_frame_pacer_test.cpp LIBS floeclash_client)
floeclash_test(client_dark_ink_test SOURCES client/app/client_dark_ink_test.cpp LIBS floeclash_client)
floeclash_test(client_heap_trim_test SOURCES client/app/client_heap_trim_test.cpp LIBS floeclash_client)
floeclash_test(client_scene_test SOURCES client/app/client_scene_test.cpp LIBS floeclash_client)
floeclash_test(client_file_listing_test SOURCES client/app/client_file_listing_test.cpp LIBS floeclash_client floeclash_e2e)
floeclash_test(client_resources_test SOURCES client/app/client_resources_test.cpp LIBS floeclash_client)
floeclash_test(client_startup_test SOURCES client/client_startup_test.cpp LIBS floeclash_client)

floeclash_test(client_archive_test SOURCES client/app/client_archive_test.cpp LIBS floeclash_e2e floeclash_assetgen)
floeclash_test(client_archive_fit_test SOURCES client/app/client_archive_fit_test.cpp
  LIBS floeclash_client floeclash_e2e floeclash_assetgen)
floeclash_test(client_sound_test SOURCES client/audio/client_sound_test.cpp LIBS floeclash_client floeclash_e2e
  floeclash_track_maker)
floeclash_test(client_archive_display_test SOURCES client/app/client_archive_display_test.cpp
  LIBS floeclash_client floeclash_e2e floeclash_asset_manifest LOCK display)
floeclash_test(client_e2e_test SOURCES client/app/client_e2e_test.cpp LIBS floeclash_game_run floeclash_assetgen
  LOCK display)
floeclash_test(assetgen_test SOURCES tools/assetgen_test.cpp LIBS floeclash_e2e floeclash_assetgen)

foreach(t client_archive_test client_archive_fit_test client_sound_test client_archive_display_test client_e2e_test assetgen_test)
  target_compile_definitions(${t} PRIVATE ${archive_definition})
  add_dependencies(${t} floeclash_archive)
endforeach()
target_compile_definitions(client_e2e_test PRIVATE
  FLOECLASH_BINARY="$<TARGET_FILE:floeclash>" FLOECLASH_CLOSE_WINDOW="$<TARGET_FILE:e2e_close_window>")
add_dependencies(client_e2e_test floeclash e2e_close_window)
target_compile_definitions(assetgen_test PRIVATE FLOECLASH_ASSETGEN="$<TARGET_FILE:assetgen>"
  FLOECLASH_DEJAVU_SANS="${FLOECLASH_DEJAVU_SANS}" FLOECLASH_DEJAVU_BOLD="${FLOECLASH_DEJAVU_BOLD}"
  FLOECLASH_DEJAVU_CONDENSED_BOLD="${FLOECLASH_DEJAVU_CONDENSED_BOLD}"
  FLOECLASH_ESPEAK="${FLOECLASH_ESPEAK}")

# The login screen: widgets, the login's data, the scene over a recording
# screen and real sockets, and the whole program under Xvfb.
floeclash_test(client_widgets_test SOURCES client/login/client_widgets_test.cpp LIBS floeclash_client)
floeclash_test(client_login_data_test SOURCES client/login/client_login_data_test.cpp LIBS floeclash_client)
floeclash_test(client_login_scene_test SOURCES client/login/client_login_scene_test.cpp LIBS floeclash_client)
floeclash_test(client_login_frame_test SOURCES client/login/client_login_frame_test.cpp LIBS floeclash_client)
floeclash_test(client_login_loopback_test SOURCES client/login/client_login_loopback_test.cpp
               LIBS floeclash_client floeclash_test_support floeclash_fakes)
floeclash_test(client_login_e2e_test SOURCES client/login/client_login_e2e_test.cpp
  LIBS floeclash_game_run floeclash_server_process LOCK display)
target_compile_definitions(client_login_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>")
add_dependencies(client_login_e2e_test floeclash floeclash_archive)
floeclash_test(client_login_burst_e2e_test SOURCES client/login/client_login_burst_e2e_test.cpp
  LIBS floeclash_game_run LOCK display)
target_compile_definitions(client_login_burst_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>")
add_dependencies(client_login_burst_e2e_test floeclash floeclash_archive)

# Settings and music: the configuration file, the music and its banner.
floeclash_test(client_config_test SOURCES client/client_config_test.cpp LIBS floeclash_client)
floeclash_test(client_network_test SOURCES client/client_network_test.cpp LIBS floeclash_client)
floeclash_test(client_music_test SOURCES client/audio/client_music_test.cpp LIBS floeclash_client)
floeclash_test(client_options_test SOURCES client/options/client_options_test.cpp LIBS floeclash_client floeclash_test_support)
floeclash_test(client_options_e2e_test SOURCES client/options/client_options_e2e_test.cpp LIBS floeclash_game_run LOCK display)
target_compile_definitions(client_options_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>")
add_dependencies(client_options_e2e_test floeclash floeclash_archive)

# The game program as a player meets it: quick Alt+Enter, a long nickname, the
# password dialog, a full-screen start without a mode, the start from a link.
floeclash_test(client_program_e2e_test SOURCES client/client_program_e2e_test.cpp
  LIBS floeclash_game_run floeclash_server_process LOCK display)
target_compile_definitions(client_program_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>")
add_dependencies(client_program_e2e_test floeclash floeclash_archive)

# Replays in the game program: playback, recording and cuts, joining, the browser.
floeclash_test(client_demo_test SOURCES client/replays/client_demo_playback_test.cpp client/replays/client_demo_recording_test.cpp
  client/replays/client_demo_combine_test.cpp LIBS floeclash_client)
# Replays played into the real game view without a window.
floeclash_test(client_replay_view_test SOURCES client/replays/client_replay_view_test.cpp LIBS floeclash_client)
floeclash_test(client_replays_scene_test SOURCES client/replays/client_replays_scene_test.cpp LIBS floeclash_client)
floeclash_test(client_replays_e2e_test SOURCES client/replays/client_replays_e2e_test.cpp
  LIBS floeclash_game_run floeclash_server floeclash_server_process LOCK display)
target_compile_definitions(client_replays_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>"
  FLOECLASH_TUTORIAL="${FLOECLASH_TUTORIAL}")
add_dependencies(client_replays_e2e_test floeclash floeclash_archive floeclash_tutorial_replay)
# Hostile replays from the command line: huge angles, 100,000 mines, a
# gibibyte of empty records; the program's frames counted from inside it.
floeclash_test(client_hostile_replays_e2e_test SOURCES client/replays/client_hostile_replays_e2e_test.cpp
  LIBS floeclash_game_run LOCK display)
target_compile_definitions(client_hostile_replays_e2e_test PRIVATE ${archive_definition}
  FLOECLASH_BINARY="$<TARGET_FILE:floeclash>" FLOECLASH_SWAP_COUNTER="$<TARGET_FILE:floeclash_swap_counter>")
add_dependencies(client_hostile_replays_e2e_test floeclash floeclash_archive floeclash_swap_counter)

# The game view: its core, handlers and objects over recording fakes.
# Its embedded server listens on the default port: each test in a namespace of its own.
floeclash_test(client_game_scene_test SOURCES client/game/client_game_scene_test.cpp LIBS floeclash_client floeclash_test_support NETNS)
floeclash_test(client_game_handlers_test SOURCES client/game/client_game_handlers_test.cpp LIBS floeclash_client floeclash_test_support)
floeclash_test(client_game_objects_test SOURCES client/game/client_game_objects_test.cpp LIBS floeclash_client floeclash_test_support)
floeclash_test(client_game_music_test SOURCES client/game/client_game_music_test.cpp LIBS floeclash_client floeclash_test_support)
floeclash_test(client_game_frame_rate_test SOURCES client/game/client_game_frame_rate_test.cpp LIBS floeclash_client floeclash_test_support)
# The game view drawn by the library under Xvfb, against the archive's images.
floeclash_test(client_game_render_test SOURCES client/game/client_game_render_test.cpp client/library_screen.cpp
  LIBS floeclash_client floeclash_e2e floeclash_test_support LOCK display)
target_compile_definitions(client_game_render_test PRIVATE ${archive_definition})
add_dependencies(client_game_render_test floeclash_archive)
floeclash_test(client_game_e2e_test SOURCES client/game/client_game_e2e_test.cpp
  LIBS floeclash_game_run floeclash_server_process LOCK display)
target_compile_definitions(client_game_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>")
add_dependencies(client_game_e2e_test floeclash floeclash_archive)
floeclash_test(client_config_broken_test SOURCES client/client_config_broken_test.cpp LIBS floeclash_client)
# Power-ups in the game view: the messages, the mines and flashes drawn, the key.
floeclash_test(client_power_ups_test SOURCES client/game/client_power_ups_test.cpp LIBS floeclash_client floeclash_test_support)
# Power-ups end to end: the points come from rallies of real play, about
# 40 seconds of real time; it runs alone, as its steps are timed against a
# game in full swing.
# A lone key press through XTest: xdotool adds a modifier key to modifier keys.
add_library(floeclash_lone_key STATIC e2e/lone_key.cpp)
target_link_libraries(floeclash_lone_key PUBLIC X11::X11 X11::Xtst)
add_executable(client_power_ups_e2e_test client/game/client_power_ups_e2e_test.cpp)
target_link_libraries(client_power_ups_e2e_test PRIVATE floeclash_game_run floeclash_server_process floeclash_lone_key
  GTest::gtest GTest::gtest_main)
gtest_discover_tests(client_power_ups_e2e_test PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK display LABELS display
  TIMEOUT 480 DISCOVERY_TIMEOUT 60)
target_compile_definitions(client_power_ups_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>")
add_dependencies(client_power_ups_e2e_test floeclash floeclash_archive)
# Playing: the game view's input and chat, and the team panel.
floeclash_test(client_game_input_test SOURCES client/game/client_game_input_test.cpp LIBS floeclash_client floeclash_test_support)
floeclash_test(client_team_scene_test SOURCES client/team/client_team_scene_test.cpp LIBS floeclash_client floeclash_test_support)
floeclash_test(client_play_settings_test SOURCES client/game/client_play_settings_test.cpp LIBS floeclash_client floeclash_test_support)
floeclash_test(client_play_e2e_test SOURCES client/game/client_play_e2e_test.cpp
  LIBS floeclash_game_run floeclash_server_process LOCK display)
target_compile_definitions(client_play_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>")
add_dependencies(client_play_e2e_test floeclash floeclash_archive)

# The login screen's sounds, heard through a private sound server.
floeclash_test(client_sounds_e2e_test SOURCES client/audio/client_sounds_e2e_test.cpp LIBS floeclash_game_run floeclash_assetgen
  SERIAL LOCK display)
target_compile_definitions(client_sounds_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>")
add_dependencies(client_sounds_e2e_test floeclash floeclash_archive)
# The lobby in the real game program: lists, chat, join and hostile peers,
# in a network namespace of its own.
floeclash_test(client_lobby_e2e_test SOURCES client/lobby/client_lobby_e2e_test.cpp
  LIBS floeclash_game_run floeclash_server_process floeclash_fakes LOCK display NETNS)
target_compile_definitions(client_lobby_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>"
  FLOECLASH_SWAP_COUNTER="$<TARGET_FILE:floeclash_swap_counter>")
add_dependencies(client_lobby_e2e_test floeclash floeclash_archive floeclash_swap_counter)
# Every text of every screen reads against what lies around it.
floeclash_test(client_contrast_e2e_test SOURCES client/app/client_contrast_e2e_test.cpp
  LIBS floeclash_game_run floeclash_server_process floeclash_fakes LOCK display NETNS)
target_compile_definitions(client_contrast_e2e_test PRIVATE ${archive_definition} FLOECLASH_BINARY="$<TARGET_FILE:floeclash>"
  FLOECLASH_TUTORIAL="${FLOECLASH_TUTORIAL}")
add_dependencies(client_contrast_e2e_test floeclash floeclash_archive floeclash_tutorial_replay)

# The build takes only the drawing library whose layout the sprite batch's
# record was read from: the one it is configured with passes, another
# library is refused with the reason.
add_test(NAME drawing_library_build_accepted COMMAND ${CMAKE_COMMAND}
  -DDRAWING_LIBRARY=${pkgcfg_lib_CLANLIB_CLIENT_clanDisplay} -P ${PROJECT_SOURCE_DIR}/client/drawing_library_build.cmake)
add_test(NAME drawing_library_build_refused COMMAND ${CMAKE_COMMAND}
  -DDRAWING_LIBRARY=${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/client/drawing_library_build.cmake)
set_tests_properties(drawing_library_build_refused PROPERTIES WILL_FAIL TRUE)
add_test(NAME drawing_library_build_refusal_says_why COMMAND ${CMAKE_COMMAND}
  -DDRAWING_LIBRARY=${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/client/drawing_library_build.cmake)
set_tests_properties(drawing_library_build_refusal_says_why PROPERTIES
  PASS_REGULAR_EXPRESSION "not Debian.s build of ClanLib[ \n]+1.0~svn3827:[ \n]+it[ \n]+comes[ \n]+from[ \n]+the[ \n]+package[ \n]+cmake.*sprite_batch.cpp[ \n]+declares")
