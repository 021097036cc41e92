# The two type faces of the screen, installed into the development assets folder at build time:
#   Inter.ttf   copied from the system's variable Inter (Debian: fonts-inter-variable);
#   Cinzel.ttf  the variable Cinzel of the npm package @fontsource-variable/cinzel, fetched once with
#               `npm pack` into the build tree and converted from WOFF2 by tools/fonts/woff2_to_ttf.py.
# Neither is required: without them the build goes on with a warning and the launcher draws with its
# fallback faces.
#
# This file is used twice: included from the top CMakeLists.txt it defines the target; run with
# `cmake -P` (by that target, at build time) it does the work.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(VEYRA2_CINZEL_PACKAGE "@fontsource-variable/cinzel@5.3.0" CACHE STRING
      "npm package (with version) that provides the Cinzel variable font")
  set(VEYRA2_CINZEL_WOFF2 "package/files/cinzel-latin-wght-normal.woff2" CACHE STRING
      "Member of that package holding the font")

  find_file(VEYRA2_INTER_FONT
    NAMES Inter-roman.var.ttf InterVariable.ttf Inter.var.ttf "Inter[opsz,wght].ttf"
    PATHS /usr/share/fonts/truetype/inter-vf /usr/share/fonts/truetype/inter /usr/share/fonts/opentype/inter
          /usr/local/share/fonts
    # The build machine's fonts, also when cross-building.
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "Variable Inter font file copied into the assets as fonts/Inter.ttf")
  if(NOT VEYRA2_INTER_FONT)
    message(WARNING "Inter variable font not found (Debian: fonts-inter-variable); the launcher will use "
                    "the system's interface face instead. Set VEYRA2_INTER_FONT to a file to use one.")
    set(VEYRA2_INTER_FONT "")
  endif()

  find_program(VEYRA2_NPM npm)

  # An interpreter that can read WOFF2: fontTools with brotli.
  set(VEYRA2_FONTTOOLS_PYTHON "" CACHE FILEPATH "Python interpreter with fontTools and brotli")
  if(NOT VEYRA2_FONTTOOLS_PYTHON)
    find_program(_veyra2_python_path NAMES python3)
    foreach(candidate IN ITEMS "${_veyra2_python_path}" /usr/bin/python3)
      if(candidate AND EXISTS "${candidate}")
        execute_process(COMMAND "${candidate}" -c "import fontTools.ttLib, brotli"
                        RESULT_VARIABLE _veyra2_py_result OUTPUT_QUIET ERROR_QUIET)
        if(_veyra2_py_result EQUAL 0)
          set(VEYRA2_FONTTOOLS_PYTHON "${candidate}" CACHE FILEPATH "Python interpreter with fontTools and brotli"
              FORCE)
          break()
        endif()
      endif()
    endforeach()
    unset(_veyra2_python_path CACHE)
  endif()
  if(NOT VEYRA2_NPM OR NOT VEYRA2_FONTTOOLS_PYTHON)
    message(WARNING "Cinzel cannot be installed (npm: '${VEYRA2_NPM}', Python with fontTools and brotli: "
                    "'${VEYRA2_FONTTOOLS_PYTHON}'); the launcher will use the system's bold face instead.")
  endif()

  set(_veyra2_font_cache "${CMAKE_BINARY_DIR}/font-cache")
  # A new configure tries the download again after an earlier one failed.
  file(REMOVE "${_veyra2_font_cache}/cinzel.fetch-failed")

  # Runs after the assets are gathered, since that copy would otherwise race with this one.
  add_custom_target(veyra2_fonts ALL
    COMMAND "${CMAKE_COMMAND}"
            "-DDEST=${VEYRA2_DEV_HERE}/assets/fonts"
            "-DCACHE_DIR=${_veyra2_font_cache}"
            "-DINTER_SOURCE=${VEYRA2_INTER_FONT}"
            "-DNPM=${VEYRA2_NPM}"
            "-DPYTHON=${VEYRA2_FONTTOOLS_PYTHON}"
            "-DCONVERTER=${CMAKE_SOURCE_DIR}/tools/fonts/woff2_to_ttf.py"
            "-DPACKAGE=${VEYRA2_CINZEL_PACKAGE}"
            "-DMEMBER=${VEYRA2_CINZEL_WOFF2}"
            -P "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Installing the Inter and Cinzel fonts into the development assets"
    VERBATIM)
  add_dependencies(veyra2_fonts veyra2_runtime_assets)
  # Whatever runs the launcher's library (the program, the tests) finds its fonts in place.
  cmake_language(DEFER CALL add_dependencies veyra2 veyra2_fonts)
  return()
endif()

# ---- build time ---------------------------------------------------------------------------------

file(MAKE_DIRECTORY "${DEST}" "${CACHE_DIR}")

# Copies `from` to `to` when it differs, through a temporary name so a reader never sees half a file.
function(_veyra2_install_font from to)
  if(EXISTS "${to}")
    file(SHA256 "${from}" _from_hash)
    file(SHA256 "${to}" _to_hash)
    if(_from_hash STREQUAL _to_hash)
      return()
    endif()
  endif()
  file(COPY_FILE "${from}" "${to}.part" RESULT _copy_result)
  if(NOT _copy_result STREQUAL "0")
    message(WARNING "Cannot write ${to}: ${_copy_result}")
    return()
  endif()
  file(RENAME "${to}.part" "${to}")
endfunction()

if(INTER_SOURCE AND EXISTS "${INTER_SOURCE}")
  _veyra2_install_font("${INTER_SOURCE}" "${DEST}/Inter.ttf")
endif()

set(_cinzel_ttf "${CACHE_DIR}/Cinzel.ttf")
set(_failed_stamp "${CACHE_DIR}/cinzel.fetch-failed")

if(NOT EXISTS "${_cinzel_ttf}")
  if(EXISTS "${_failed_stamp}")
    message(STATUS "Cinzel: not installed (an earlier attempt failed; reconfigure to try again)")
    return()
  endif()
  if(NOT NPM OR NOT PYTHON)
    return()
  endif()

  # The package tarball, kept in the build tree so that later builds work offline.
  string(REGEX REPLACE "^@" "" _tarball_name "${PACKAGE}")
  string(REGEX REPLACE "[/]" "-" _tarball_name "${_tarball_name}")
  string(REGEX REPLACE "@" "-" _tarball_name "${_tarball_name}")
  set(_tarball "${CACHE_DIR}/${_tarball_name}.tgz")
  if(NOT EXISTS "${_tarball}")
    message(STATUS "Cinzel: fetching ${PACKAGE} with npm")
    execute_process(
      COMMAND "${NPM}" pack "${PACKAGE}" --loglevel=error --cache "${CACHE_DIR}/npm-cache"
              --fetch-retries=1 --fetch-timeout=30000
      WORKING_DIRECTORY "${CACHE_DIR}"
      RESULT_VARIABLE _npm_result
      OUTPUT_VARIABLE _npm_output
      ERROR_VARIABLE _npm_error
      TIMEOUT 180)
    # npm names the tarball on its last line of output.
    if(_npm_result EQUAL 0 AND NOT EXISTS "${_tarball}")
      string(STRIP "${_npm_output}" _npm_output)
      string(REGEX REPLACE "^.*\n" "" _npm_named "${_npm_output}")
      if(_npm_named AND EXISTS "${CACHE_DIR}/${_npm_named}")
        file(RENAME "${CACHE_DIR}/${_npm_named}" "${_tarball}")
      endif()
    endif()
    if(NOT _npm_result EQUAL 0 OR NOT EXISTS "${_tarball}")
      string(STRIP "${_npm_error}" _npm_error)
      message(WARNING "Cinzel: npm pack ${PACKAGE} failed (${_npm_result}): ${_npm_error}\n"
                      "The launcher will use the system's bold face for its display text.")
      file(TOUCH "${_failed_stamp}")
      return()
    endif()
  endif()

  set(_unpacked "${CACHE_DIR}/cinzel-unpacked")
  file(REMOVE_RECURSE "${_unpacked}")
  file(ARCHIVE_EXTRACT INPUT "${_tarball}" DESTINATION "${_unpacked}" PATTERNS "${MEMBER}")
  if(NOT EXISTS "${_unpacked}/${MEMBER}")
    message(WARNING "Cinzel: ${MEMBER} is not in ${_tarball}")
    file(TOUCH "${_failed_stamp}")
    return()
  endif()
  execute_process(
    COMMAND "${PYTHON}" "${CONVERTER}" "${_unpacked}/${MEMBER}" "${_cinzel_ttf}"
    RESULT_VARIABLE _convert_result
    OUTPUT_VARIABLE _convert_output
    ERROR_VARIABLE _convert_error
    TIMEOUT 300)
  file(REMOVE_RECURSE "${_unpacked}")
  if(NOT _convert_result EQUAL 0 OR NOT EXISTS "${_cinzel_ttf}")
    message(WARNING "Cinzel: conversion failed: ${_convert_error}")
    file(TOUCH "${_failed_stamp}")
    return()
  endif()
  if(_convert_output)
    string(STRIP "${_convert_output}" _convert_output)
    message(STATUS "Cinzel: ${_convert_output}")
  endif()
endif()

_veyra2_install_font("${_cinzel_ttf}" "${DEST}/Cinzel.ttf")
