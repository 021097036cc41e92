find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# One imported target per library, PkgConfig::<PREFIX>. Linux takes Debian's shared libraries; the
# Windows build links the static libraries of scripts/deps_windows, so it takes pkg-config's
# --static flags (the private dependencies of cairo, FreeType, libcurl and the others).
function(veyra2_library prefix module)
  if(NOT WIN32)
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
    return()
  endif()
  pkg_check_modules(${prefix} REQUIRED ${module})
  set(link_flags ${${prefix}_STATIC_LDFLAGS})
  set(compile_flags ${${prefix}_STATIC_CFLAGS})
  # The launcher has its own entry point and chooses its subsystem per program.
  list(REMOVE_ITEM link_flags -lSDL2main -mwindows)
  list(REMOVE_ITEM compile_flags -Dmain=SDL_main)
  add_library(PkgConfig::${prefix} INTERFACE IMPORTED GLOBAL)
  set_target_properties(PkgConfig::${prefix} PROPERTIES
    INTERFACE_LINK_LIBRARIES "${link_flags}"
    INTERFACE_COMPILE_OPTIONS "${compile_flags}")
endfunction()

veyra2_library(SDL2 sdl2)
if(NOT WIN32)
  veyra2_library(X11 x11)
  veyra2_library(FONTCONFIG fontconfig)
endif()
veyra2_library(LIBPNG libpng)
veyra2_library(CAIRO cairo)
veyra2_library(FREETYPE freetype2)
veyra2_library(HARFBUZZ harfbuzz)
veyra2_library(TURBOJPEG libturbojpeg)
veyra2_library(LIBWEBP libwebp)
veyra2_library(LIBCURL libcurl)
veyra2_library(LIBCRYPTO libcrypto)
veyra2_library(SIMDJSON simdjson)
veyra2_library(LIBDEFLATE libdeflate)
veyra2_library(LIBSSL libssl)
veyra2_library(LIBZIP libzip)
if(NOT WIN32)
  # cpp-httplib is header-only; the test server and the dev server use it.
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
endif()
