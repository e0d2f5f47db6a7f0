# The fuzz targets: each one is fuzz/<name>.cpp, linked with the libraries
# named here. Read by fuzz/CMakeLists.txt (the libFuzzer programs) and by
# tests/fuzz/CMakeLists.txt (the replay test of the committed inputs).
set(DV_FUZZ_TARGETS
  settings_text update_settings
  desk_layout box_content box_positions widget_layout window_places
  todo_legacy todo_text note_legacy
  registry_hive firewall_store
  update_manifest manifest_signature zip_package
  desktop_launcher lnk_file
  theme_json catalogue_json saver_settings
  pipe_frame service_request service_audit
  weather_reply news_reply)

# The stores, definitions, records and command lines beside the documents
# above: the user database, policy definitions, the update's state and
# seeds, the wallpaper settings and the desktop's own wallpaper, the Trash
# records, the file-type tables, the user folders, the screen saver's
# command line, the user-defined tools, the cleaning rules and the journal of
# copies in progress.
list(APPEND DV_FUZZ_TARGETS
  user_database policy_definitions update_state package_seed
  wallpaper_settings desktop_wallpaper trash_info file_types user_dirs
  saver_command_line modules_json clean_rules copy_journal)
# GLib's readers judge which localised texts a launcher shows, the user
# folders and the Trash records' paths (libglib2.0-dev).
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
set(DV_FUZZ_LIBS_user_database dv_notes dv_todo)
set(DV_FUZZ_LIBS_policy_definitions dv_universal)
set(DV_FUZZ_LIBS_update_state dv_update)
set(DV_FUZZ_LIBS_package_seed dv_update)
set(DV_FUZZ_LIBS_wallpaper_settings dv_wallpaper)
set(DV_FUZZ_LIBS_desktop_wallpaper dv_wallpaper)
set(DV_FUZZ_LIBS_trash_info dv_platform PkgConfig::GLIB)
set(DV_FUZZ_LIBS_copy_journal dv_platform)
set(DV_FUZZ_LIBS_file_types dv_items)
set(DV_FUZZ_LIBS_user_dirs dv_clean PkgConfig::GLIB)
set(DV_FUZZ_LIBS_saver_command_line dv_saver)
set(DV_FUZZ_LIBS_modules_json dv_shell)
set(DV_FUZZ_LIBS_clean_rules dv_clean)
# The environment of an orphan the desktop or the service adopted (the runs' tag).
list(APPEND DV_FUZZ_TARGETS run_environ)
set(DV_FUZZ_LIBS_run_environ dv_platform)

set(DV_FUZZ_LIBS_settings_text dv_core)
set(DV_FUZZ_LIBS_update_settings dv_core dv_update)
list(APPEND DV_FUZZ_TARGETS update_agreement)
set(DV_FUZZ_LIBS_update_agreement dv_core)
# What the updater writes for the desktop program and what it hands over.
list(APPEND DV_FUZZ_TARGETS update_results)
set(DV_FUZZ_LIBS_update_results dv_shell dv_updater)
set(DV_FUZZ_LIBS_desk_layout dv_items)
set(DV_FUZZ_LIBS_box_content dv_items)
set(DV_FUZZ_LIBS_box_positions dv_items)
set(DV_FUZZ_LIBS_widget_layout dv_desktop)
set(DV_FUZZ_LIBS_window_places dv_core)
set(DV_FUZZ_LIBS_todo_legacy dv_todo)
set(DV_FUZZ_LIBS_todo_text dv_todo)
set(DV_FUZZ_LIBS_note_legacy dv_notes)
set(DV_FUZZ_LIBS_registry_hive dv_platform)
# The firewall store (read with jsoncpp) is judged by nlohmann's JSON parser.
set(DV_FUZZ_LIBS_firewall_store dv_platform nlohmann_json::nlohmann_json)
set(DV_FUZZ_LIBS_update_manifest dv_update)
set(DV_FUZZ_LIBS_manifest_signature dv_update)
# The package reader is judged by zlib's minizip (libminizip-dev).
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
set(DV_FUZZ_LIBS_zip_package dv_update PkgConfig::MINIZIP)
set(DV_FUZZ_LIBS_desktop_launcher dv_platform PkgConfig::GLIB)
# A desktop entry as the check of the program's own shortcut and a double
# click read it.
list(APPEND DV_FUZZ_TARGETS desktop_shortcut)
set(DV_FUZZ_LIBS_desktop_shortcut dv_platform)
# The command lines of the updater and the service, the icon metrics cache,
# the update's record as the storage statistics read it, the theme store's
# install record and the service's update requests past its gate.
list(APPEND DV_FUZZ_TARGETS updater_command_line service_command_line icon_metrics storage_state theme_record
  service_update_request)
set(DV_FUZZ_LIBS_updater_command_line dv_updater)
set(DV_FUZZ_LIBS_service_command_line dv_service)
set(DV_FUZZ_LIBS_icon_metrics dv_items)
set(DV_FUZZ_LIBS_storage_state dv_clean dv_updater)
set(DV_FUZZ_LIBS_theme_record dv_settings)
set(DV_FUZZ_LIBS_service_update_request dv_service)
set(DV_FUZZ_LIBS_lnk_file dv_platform)
set(DV_FUZZ_LIBS_theme_json dv_core)
set(DV_FUZZ_LIBS_catalogue_json dv_settings)
set(DV_FUZZ_LIBS_saver_settings dv_saver)
set(DV_FUZZ_LIBS_pipe_frame dv_pipe)
set(DV_FUZZ_LIBS_service_request dv_service)
set(DV_FUZZ_LIBS_service_audit dv_service)
set(DV_FUZZ_LIBS_weather_reply dv_widgets)
set(DV_FUZZ_LIBS_news_reply dv_widgets)

# The desktop program's libraries, highest first: a target of a library that
# reaches the others through what the program installs links them all, as the
# program does.
set(DV_FUZZ_DESKTOP_LIBS
  dv_program dv_settings dv_clean dv_widgets dv_todo dv_notes dv_wallpaper dv_shell dv_boxes
  dv_desktop dv_items dv_core dv_update dv_pipe dv_universal dv_platform_gui dv_platform)

# The outside libraries the judges use, all linked into the replay test.
set(DV_FUZZ_JUDGE_LIBS PkgConfig::MINIZIP PkgConfig::GLIB nlohmann_json::nlohmann_json)

set(DV_FUZZ_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/support/FuzzSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/support/FuzzSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/support/ByteSource.h ${CMAKE_CURRENT_LIST_DIR}/support/HiveJudge.h
  ${CMAKE_CURRENT_LIST_DIR}/support/QtIniJudge.cpp ${CMAKE_CURRENT_LIST_DIR}/support/QtIniJudge.h
  ${CMAKE_CURRENT_LIST_DIR}/support/LayoutRoundTrip.h ${CMAKE_CURRENT_LIST_DIR}/support/QtJsonJudge.h)
