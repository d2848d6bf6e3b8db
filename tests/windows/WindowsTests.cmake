# The tests of a Windows build (cross-built here with mingw-w64 and run under Wine): the core suites and the
# Windows host in C. What needs Free Pascal, Node.js, a PostgreSQL server, dlopen or Python is Linux's.
enable_language(C)
# Paths handed to a Windows program: under Wine the Linux file system is drive Z:.
if(CMAKE_CROSSCOMPILING)
  set(WINDOWS_DRIVE "Z:")
else()
  set(WINDOWS_DRIVE "")
endif()

precificacao_test(tst_formula formula/tst_formula.cpp)
target_link_libraries(tst_formula PRIVATE precificacao_formula Qt6::Test)

precificacao_test(tst_data data/tst_data.cpp)
target_link_libraries(tst_data PRIVATE precificacao_standin precificacao_session Qt6::Test)

precificacao_test(tst_standin data/tst_standin.cpp)
target_link_libraries(tst_standin PRIVATE precificacao_standin Qt6::Test)

precificacao_test(tst_worksheet pricing/tst_worksheet.cpp)
target_link_libraries(tst_worksheet PRIVATE precificacao_pricing precificacao_standin Qt6::Test)

precificacao_test(tst_margins pricing/tst_margins.cpp)
target_link_libraries(tst_margins PRIVATE precificacao_pricing precificacao_standin Qt6::Test)

precificacao_test(tst_application pricing/tst_application.cpp)
target_link_libraries(tst_application PRIVATE precificacao_pricing precificacao_standin Qt6::Test)

add_executable(apply_helper pricing/apply_helper.cpp)
target_link_libraries(apply_helper PRIVATE precificacao_pricing_core Qt6::Sql)
precificacao_test(tst_writeside pricing/tst_writeside.cpp)
target_link_libraries(tst_writeside PRIVATE precificacao_pricing_core precificacao_standin Qt6::Test)
target_compile_definitions(tst_writeside PRIVATE APPLY_HELPER="${WINDOWS_DRIVE}$<TARGET_FILE:apply_helper>")
add_dependencies(tst_writeside apply_helper)

precificacao_test(tst_cli cli/tst_cli.cpp)
target_link_libraries(tst_cli PRIVATE precificacao_pricing_core precificacao_standin Qt6::Test)
target_compile_definitions(tst_cli PRIVATE CLI_PATH="${WINDOWS_DRIVE}$<TARGET_FILE:precificacao_cli>"
  READ_XLS_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/xls/read_xls.py")
add_dependencies(tst_cli precificacao_cli)

# The configuration file's owner and access list.
precificacao_test(tst_windows_access windows/tst_windows_access.cpp)
target_link_libraries(tst_windows_access PRIVATE precificacao_session Qt6::Test advapi32)

# The Windows host in C: every export by GetProcAddress, odd orders, a reload, an exit without LibExit.
add_executable(win_host windows/win_host.c)
target_compile_options(win_host PRIVATE -municode)
target_link_options(win_host PRIVATE -municode)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # A 32-bit host reads the SSE control word as well as the x87 one (every machine it runs on has SSE2).
  target_compile_options(win_host PRIVATE -msse2)
endif()
set(WIN_HOST_DB ${CMAKE_CURRENT_BINARY_DIR}/win-host-db)
# A new database every run (the generator refuses a folder that holds one).
add_test(NAME win_host_db_clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${WIN_HOST_DB})
set_tests_properties(win_host_db_clean PROPERTIES FIXTURES_SETUP win_host_db)
add_test(NAME win_host_db COMMAND hostdb-generate ${WINDOWS_DRIVE}${WIN_HOST_DB} --products 30)
set_tests_properties(win_host_db PROPERTIES FIXTURES_SETUP win_host_db DEPENDS win_host_db_clean TIMEOUT 300)
foreach(mode ordem fora-de-ordem sair-sem-libexit descarregar-sem-libexit)
  add_test(NAME tst_win_host_${mode} COMMAND win_host ${WINDOWS_DRIVE}$<TARGET_FILE:precificacao> ${WINDOWS_DRIVE}${WIN_HOST_DB} ${mode})
  set_tests_properties(tst_win_host_${mode} PROPERTIES FIXTURES_REQUIRED win_host_db ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endforeach()
# The shipped folder as a host's: the DLL of build-windows/dist/ (the job fills it before the tests run), no
# plug-in path, the host's EXE elsewhere. The module finds platforms\ and sqldrivers\ beside itself.
add_test(NAME tst_win_host_plugins_beside_dll COMMAND win_host ${WINDOWS_DRIVE}${CMAKE_BINARY_DIR}/dist/precificacao.dll ${WINDOWS_DRIVE}${WIN_HOST_DB} ordem)
set_tests_properties(tst_win_host_plugins_beside_dll PROPERTIES FIXTURES_REQUIRED win_host_db
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PRECIFICACAO_WINE_PLUGIN_PATH=none" TIMEOUT 300)
