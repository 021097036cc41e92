# The probe fonts of tests/render/probe_fonts.py, made at build time by the host's Python with
# fontTools, so that every test program finds them ready, the Windows unit tests under Wine
# included (a program there cannot start the host's Python). Without such a Python the tests make
# them at run time, or skip and say why.
#
#   veyra2_probe_fonts(<test target> <prefix of the folder as the tests see it>)
# The tests read VEYRA2_PROBE_FONTS_DIR, "<prefix><build folder>/probe-fonts": the prefix is "Z:"
# for a Windows program run under Wine, whose drive Z: is this machine's root.
function(veyra2_probe_fonts target seen_from)
  set(python "")
  foreach(candidate /usr/bin/python3 python3)
    execute_process(COMMAND "${candidate}" -c "import fontTools.fontBuilder"
                    RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
    if(missing EQUAL 0)
      set(python "${candidate}")
      break()
    endif()
  endforeach()
  if(python STREQUAL "")
    message(STATUS "No Python with fontTools: the probe fonts are made when the tests run, or those tests skip")
    return()
  endif()
  set(script "${PROJECT_SOURCE_DIR}/tests/render/probe_fonts.py")
  set(folder "${CMAKE_BINARY_DIR}/probe-fonts")
  set(fonts "")
  foreach(name probe probe_spaced probe_noweights probe_static)
    list(APPEND fonts "${folder}/${name}.ttf")
  endforeach()
  add_custom_command(OUTPUT ${fonts}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${python}" "${script}" "${folder}"
    DEPENDS "${script}"
    COMMENT "Making the probe fonts of the font tests")
  add_custom_target(veyra2_probe_fonts DEPENDS ${fonts})
  add_dependencies(${target} veyra2_probe_fonts)
  target_compile_definitions(${target} PRIVATE VEYRA2_PROBE_FONTS_DIR="${seen_from}${folder}")
endfunction()
