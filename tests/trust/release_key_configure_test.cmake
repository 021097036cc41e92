cmake_minimum_required(VERSION 3.25)
# Configures a small project that takes the release key the way the launcher's build does, once per
# key, and checks that configure refuses the keys no release may be checked against.
#   cmake -DREPO=<checkout> -DWORK=<scratch folder> -DGOOD_KEY=<hex> -DGENERATOR=<gen> -DCXX=<compiler> -P this
foreach(required REPO WORK GOOD_KEY GENERATOR CXX)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "${required} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/project")
file(WRITE "${WORK}/project/CMakeLists.txt"
  "cmake_minimum_required(VERSION 3.25)\nproject(release_key_probe LANGUAGES CXX)\n"
  "include(\"${REPO}/cmake/release_key.cmake\")\n")

# name | key | what configure must say ("" when it must succeed)
set(zeros "0000000000000000000000000000000000000000000000000000000000000000")
set(rows
  "zero key|${zeros}|decodes to a point of small order"
  "neutral point|0100000000000000000000000000000000000000000000000000000000000000|decodes to a point of small order"
  "order 2|ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f|decodes to a point of small order"
  "order 4, sign bit set|0000000000000000000000000000000000000000000000000000000000000080|decodes to a point of small order"
  "order 8|c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a|decodes to a point of small order"
  "y without a square root|0200000000000000000000000000000000000000000000000000000000000000|does not decode to a point"
  "y equal to p|edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f|does not decode to a point"
  "a real key|${GOOD_KEY}|")

set(failures 0)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 key)
  list(LENGTH fields field_count)
  set(expected "")
  if(field_count GREATER 2)
    list(GET fields 2 expected)
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${WORK}/project" -B "${WORK}/build" -G "${GENERATOR}"
            "-DCMAKE_CXX_COMPILER=${CXX}" "-DVEYRA2_RELEASE_PUBKEY=${key}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out} ${err}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: configure failed: ${said}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(result EQUAL 0)
    message(SEND_ERROR "${name}: configure accepted ${key}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT said MATCHES "VEYRA2_RELEASE_PUBKEY ${expected}")
    message(SEND_ERROR "${name}: configure failed without saying \"${expected}\": ${said}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} key(s) not handled as expected")
endif()
