# The unit tests of the Windows build, cross-compiled with mingw-w64 into one program that
# tests/windows_unit/run.sh runs under Wine with the test names of the Linux build.
find_package(GTest REQUIRED)

# The tests link the runtime library's own object files instead of importing veyra2.dll. The
# library holds static copies of the C++ runtime, winpthread and every library, and exports them
# all, so a program importing it while linking those libraries itself would define each twice and
# hand objects between two copies of cairo, OpenSSL and the rest.
add_library(veyra2_linked_in STATIC $<TARGET_OBJECTS:veyra2>)
target_link_libraries(veyra2_linked_in PUBLIC $<TARGET_PROPERTY:veyra2,LINK_LIBRARIES>)
target_include_directories(veyra2_linked_in PUBLIC $<TARGET_PROPERTY:veyra2,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(veyra2_linked_in PUBLIC $<TARGET_PROPERTY:veyra2,INTERFACE_COMPILE_DEFINITIONS>)

# Support files that need a POSIX system or serve only integration tests stay out:
#   command.cpp (fork/exec), http_proxy.cpp and https_server.cpp (the HTTPS test server, cpp-httplib),
#   xvfb.cpp (an X server), thread_count.cpp (/proc).
set(windows_support_sources
  action_names.cpp digests.cpp environment_scope.cpp launcher_fixture.cpp pixels.cpp request_options.cpp temp_dir.cpp
  test_ca.cpp view_fixture.cpp
  wait_for_file.cpp zip_builder.cpp)
list(TRANSFORM windows_support_sources PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/support/")
add_library(veyra2_test_support STATIC ${windows_support_sources})
target_include_directories(veyra2_test_support PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(veyra2_test_support
  PUBLIC veyra2_linked_in veyra2_certificates GTest::gtest PkgConfig::LIBSSL PkgConfig::LIBCRYPTO PkgConfig::LIBCURL
         PkgConfig::CAIRO PkgConfig::LIBPNG PkgConfig::TURBOJPEG PkgConfig::LIBWEBP PkgConfig::FREETYPE
         PkgConfig::HARFBUZZ PkgConfig::LIBZIP
  PRIVATE veyra2_warnings)
set(_shared_testdata "${PROJECT_SOURCE_DIR}/../shared/testdata")
if(NOT EXISTS "${_shared_testdata}")
  set(_shared_testdata "/work/shared/testdata")
endif()
get_filename_component(_shared_testdata "${_shared_testdata}" ABSOLUTE)
# Read under Wine, whose drive Z: is this machine's root.
target_compile_definitions(veyra2_test_support PUBLIC VEYRA2_SHARED_TESTDATA="Z:${_shared_testdata}")
if(VEYRA2_DEV_RELEASE_KEY)
  target_compile_definitions(veyra2_test_support PUBLIC VEYRA2_DEV_RELEASE_KEY="Z:${VEYRA2_DEV_RELEASE_KEY}")
endif()

# Unit test files whose subject is POSIX-only, each with the reason; tests/windows_unit/excluded.txt
# names single tests that compile but cannot run under Wine.
set(posix_only_tests
  trust/key_form_test.cpp            # signs with the release tool's code, which is built for Linux only
  platform/files_test.cpp            # the POSIX bodies (modes, rename); windows/ tests the Win32 ones
  platform/processes_test.cpp        # posix_spawn, signals and /proc; windows/ tests CreateProcessW
  platform/single_instance_test.cpp  # the POSIX lock; windows/ tests the named mutex between processes
  platform/write_probe_test.cpp)     # /proc, permission bits and the XDG folders; windows/ tests the Win32 probe
# release/ and devserver/ test tools that run on the publishing machine only.
set(test_dirs base platform net trust render ui feeds update selfupdate screen shell app)
set(unit_sources)
foreach(dir IN LISTS test_dirs)
  file(GLOB u CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp")
  list(APPEND unit_sources ${u})
endforeach()
list(REMOVE_ITEM unit_sources ${posix_only_tests})
list(TRANSFORM unit_sources PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")

add_executable(veyra2_unit_tests ${unit_sources})
# psapi: the memory-capped decoding reads the process's committed memory.
target_link_libraries(veyra2_unit_tests PRIVATE veyra2_test_support GTest::gtest_main psapi veyra2_warnings)
# Beside the runtime library, which Windows looks for in the program's own folder first.
set_target_properties(veyra2_unit_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/_internal")
include("${PROJECT_SOURCE_DIR}/cmake/probe_fonts.cmake")
veyra2_probe_fonts(veyra2_unit_tests "Z:")
