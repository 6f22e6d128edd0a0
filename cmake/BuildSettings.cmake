# Values fixed at build time, generated into one header (generated/BuildSettings.h).

# Key material of the string scrambler and the configuration checksum. The tool
# that produces configuration files must be built with the same values: a
# scrambled password or a checksum made under one key means nothing under another.
# Four texts (letters and digits) and 14 bytes written as 28 hexadecimal digits.
set(BH_SCRAMBLE_KEY_TEXT_1 "85uyzwLONaBbUrfy8JBFFKfa" CACHE STRING "Scrambler key: first text of the first key buffer")
set(BH_SCRAMBLE_KEY_TEXT_2 "IrCiSgUKIfmNvbqvG48P3WHd" CACHE STRING "Scrambler key: second text of the first key buffer")
set(BH_SCRAMBLE_KEY_TEXT_3 "rM2fSoHbxsCD3dpB3yVpJ4wn" CACHE STRING "Scrambler key: first text of the second key buffer")
set(BH_SCRAMBLE_KEY_TEXT_4 "zsVKJtzESqgwkIEo2jsKfESW" CACHE STRING "Scrambler key: second text of the second key buffer")
set(BH_SCRAMBLE_KEY_BYTES "31409c7883f2763f826d588298a3" CACHE STRING
    "Scrambler key: 14 bytes in hexadecimal (10 end the first key buffer, 4 the second)")

foreach(n 1 2 3 4)
    if(NOT BH_SCRAMBLE_KEY_TEXT_${n} MATCHES "^[A-Za-z0-9]+$")
        message(FATAL_ERROR "BH_SCRAMBLE_KEY_TEXT_${n} must be a non-empty text of letters and digits")
    endif()
endforeach()
if(NOT BH_SCRAMBLE_KEY_BYTES MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "BH_SCRAMBLE_KEY_BYTES must be hexadecimal digits")
endif()
string(LENGTH "${BH_SCRAMBLE_KEY_BYTES}" bh_key_bytes_length)
if(NOT bh_key_bytes_length EQUAL 28)
    message(FATAL_ERROR "BH_SCRAMBLE_KEY_BYTES must be 14 bytes (28 hexadecimal digits)")
endif()
# "31409c..." -> "0x31, 0x40, 0x9c, ..." for a C array initialiser.
string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1, " BH_SCRAMBLE_KEY_BYTES_INITIALIZER "${BH_SCRAMBLE_KEY_BYTES}")

configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
