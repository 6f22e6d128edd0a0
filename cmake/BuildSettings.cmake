# Values fixed at build time, generated into one header (generated/BuildSettings.h).
# Later settings (key material and the like) are added here as cache variables.
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
