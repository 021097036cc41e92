# The release public key the launcher trusts. A real build passes the project's key:
#   -DVEYRA2_RELEASE_PUBKEY=<64 lowercase hex>
# Without it, a development key pair is made once in the build tree, so that tests and the demo
# can sign releases this build accepts; such a build must never ship.
set(VEYRA2_RELEASE_PUBKEY "" CACHE STRING "Ed25519 release public key, 64 lowercase hex characters")

set(VEYRA2_DEV_RELEASE_KEY "")
if(VEYRA2_RELEASE_PUBKEY STREQUAL "")
  set(VEYRA2_DEV_RELEASE_KEY "${CMAKE_BINARY_DIR}/release-dev/release_private.pem")
  set(dev_public_der "${CMAKE_BINARY_DIR}/release-dev/release_public.der")
  if(NOT EXISTS "${VEYRA2_DEV_RELEASE_KEY}")
    find_program(OPENSSL_TOOL openssl REQUIRED)
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/release-dev")
    file(CHMOD "${CMAKE_BINARY_DIR}/release-dev" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    execute_process(COMMAND "${OPENSSL_TOOL}" genpkey -algorithm ed25519 -out "${VEYRA2_DEV_RELEASE_KEY}"
                    RESULT_VARIABLE keygen_result ERROR_VARIABLE keygen_error)
    if(NOT keygen_result EQUAL 0)
      message(FATAL_ERROR "Could not make a development release key: ${keygen_error}")
    endif()
    file(CHMOD "${VEYRA2_DEV_RELEASE_KEY}" PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  find_program(OPENSSL_TOOL openssl REQUIRED)
  execute_process(COMMAND "${OPENSSL_TOOL}" pkey -in "${VEYRA2_DEV_RELEASE_KEY}" -pubout -outform DER
                          -out "${dev_public_der}"
                  RESULT_VARIABLE pubout_result ERROR_VARIABLE pubout_error)
  if(NOT pubout_result EQUAL 0)
    message(FATAL_ERROR "Could not read the development release key: ${pubout_error}")
  endif()
  # The DER form of an Ed25519 public key ends with the 32 key bytes.
  file(READ "${dev_public_der}" dev_public_hex HEX)
  string(LENGTH "${dev_public_hex}" dev_public_hex_length)
  math(EXPR key_start "${dev_public_hex_length} - 64")
  string(SUBSTRING "${dev_public_hex}" ${key_start} 64 VEYRA2_EFFECTIVE_RELEASE_PUBKEY)
  message(WARNING "No VEYRA2_RELEASE_PUBKEY given: this build trusts the development key "
                  "${VEYRA2_DEV_RELEASE_KEY} and must not be shipped.")
else()
  set(VEYRA2_EFFECTIVE_RELEASE_PUBKEY "${VEYRA2_RELEASE_PUBKEY}")
endif()

if(NOT VEYRA2_EFFECTIVE_RELEASE_PUBKEY MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "VEYRA2_RELEASE_PUBKEY must be 64 lowercase hexadecimal characters")
endif()
string(LENGTH "${VEYRA2_EFFECTIVE_RELEASE_PUBKEY}" pubkey_length)
if(NOT pubkey_length EQUAL 64)
  message(FATAL_ERROR "VEYRA2_RELEASE_PUBKEY must be 64 lowercase hexadecimal characters")
endif()

# The form above is not enough: 32 zero bytes, for one, decode to a point of order 4, under which
# a signature with S = 0 and R the neutral point verifies one manifest in four. The project's own
# decoder decides, evaluated by the compiler, so that a cross build checks the key as well.
set(release_key_check_dir "${CMAKE_BINARY_DIR}/release-key-check")
configure_file("${CMAKE_CURRENT_LIST_DIR}/release_key_check.cpp.in" "${release_key_check_dir}/check.cpp" @ONLY)
unset(VEYRA2_RELEASE_KEY_USABLE CACHE)
try_compile(VEYRA2_RELEASE_KEY_USABLE "${release_key_check_dir}/build"
  SOURCES "${release_key_check_dir}/check.cpp"
  CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${CMAKE_CURRENT_LIST_DIR}/../src"
  CXX_STANDARD 20
  CXX_STANDARD_REQUIRED ON
  OUTPUT_VARIABLE release_key_check_output)
if(NOT VEYRA2_RELEASE_KEY_USABLE)
  if(release_key_check_output MATCHES "VEYRA2_KEY_SMALL_ORDER")
    message(FATAL_ERROR "VEYRA2_RELEASE_PUBKEY decodes to a point of small order (order 1, 2, 4 or 8): "
                        "signatures forged without the private key would verify under it. Use the public "
                        "key of a real Ed25519 key pair (veyra2-release keygen).")
  elseif(release_key_check_output MATCHES "VEYRA2_KEY_NOT_A_POINT")
    message(FATAL_ERROR "VEYRA2_RELEASE_PUBKEY does not decode to a point of the Ed25519 curve: no signature "
                        "would ever verify under it. Use the public key of a real Ed25519 key pair "
                        "(veyra2-release keygen).")
  else()
    message(FATAL_ERROR "Could not check VEYRA2_RELEASE_PUBKEY:\n${release_key_check_output}")
  endif()
endif()
