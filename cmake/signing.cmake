# Code signing of the Windows programs, when a certificate is given at configure time:
#
#   cmake --preset windows -DBL_SIGN_CERT=cert.pem -DBL_SIGN_KEY=key.pem
#   cmake --preset windows -DBL_SIGN_PKCS12=release.pfx -DBL_SIGN_PASS_FILE=/secure/pfx-password
#   (optional) -DBL_SIGN_TIMESTAMP=http://timestamp.example.com
#
# The launcher is signed right after it is linked (before the payload's contents list pins its
# digest), the installer after its payload is appended. Only file names go into the cache: the
# password stays in its own file, which osslsigncode reads.
set(BL_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate (PEM), with BL_SIGN_KEY")
set(BL_SIGN_KEY "" CACHE FILEPATH "Private key of BL_SIGN_CERT (PEM)")
set(BL_SIGN_PKCS12 "" CACHE FILEPATH "Code-signing certificate and key in one PKCS#12 file, instead of BL_SIGN_CERT and BL_SIGN_KEY")
set(BL_SIGN_PASS_FILE "" CACHE FILEPATH "File holding the key's password (optional)")
set(BL_SIGN_TIMESTAMP "" CACHE STRING "Time-stamping service URL (optional; keeps signatures valid after the certificate expires)")

# bl_sign_command(<var> <file>): in <var>, the COMMAND arguments that sign <file> in place;
# empty when no certificate is configured.
function(bl_sign_command var file)
  set(cmd)
  if(WIN32 AND (BL_SIGN_PKCS12 OR BL_SIGN_CERT))
    find_program(BL_NODE node REQUIRED)
    set(cmd COMMAND ${BL_NODE} ${CMAKE_SOURCE_DIR}/tools/sign-program.mjs --file ${file})
    if(BL_SIGN_PKCS12)
      list(APPEND cmd --pkcs12 ${BL_SIGN_PKCS12})
    else()
      list(APPEND cmd --cert ${BL_SIGN_CERT} --key ${BL_SIGN_KEY})
    endif()
    if(BL_SIGN_PASS_FILE)
      list(APPEND cmd --pass-file ${BL_SIGN_PASS_FILE})
    endif()
    if(BL_SIGN_TIMESTAMP)
      list(APPEND cmd --timestamp ${BL_SIGN_TIMESTAMP})
    endif()
  endif()
  set(${var} ${cmd} PARENT_SCOPE)
endfunction()
