# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which gives
# std::thread and std::mutex). The C and C++ runtimes are linked statically so that the programs
# run under Wine or on a bare Windows without carrying libgcc or libstdc++ DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_veyra2_mingw_prefix x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_veyra2_mingw_prefix}-gcc-posix ${_veyra2_mingw_prefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_veyra2_mingw_prefix}-g++-posix ${_veyra2_mingw_prefix}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_veyra2_mingw_prefix}-windres windres)

# The libraries scripts/deps_windows builds live in one prefix, searched before the compiler's own
# root; the environment carries it into try_compile projects and the libraries' own builds.
if(NOT VEYRA2_WINDOWS_PREFIX AND DEFINED ENV{VEYRA2_WINDOWS_PREFIX})
  set(VEYRA2_WINDOWS_PREFIX "$ENV{VEYRA2_WINDOWS_PREFIX}")
endif()
if(VEYRA2_WINDOWS_PREFIX)
  set(ENV{VEYRA2_WINDOWS_PREFIX} "${VEYRA2_WINDOWS_PREFIX}")
  # pkg-config must see the Windows libraries only, never the host's.
  set(ENV{PKG_CONFIG_LIBDIR} "${VEYRA2_WINDOWS_PREFIX}/lib/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
endif()
set(CMAKE_FIND_ROOT_PATH ${VEYRA2_WINDOWS_PREFIX} /usr/${_veyra2_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static also pulls in winpthread statically; without it the posix thread model needs its DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
