# Settings of the macOS build. Kept apart from the build files that use them so that a check can
# run them on any system (tests/unit/macos_bundle/).

# True when this configuration builds for macOS. Works before project(), where APPLE is not set
# yet: then the host decides unless CMAKE_SYSTEM_NAME names another target system.
macro(plimo_building_for_macos out)
  if(APPLE OR CMAKE_SYSTEM_NAME STREQUAL "Darwin" OR (CMAKE_HOST_APPLE AND NOT CMAKE_SYSTEM_NAME))
    set(${out} TRUE)
  else()
    set(${out} FALSE)
  endif()
endmacro()

# Before project(): the oldest macOS the program runs on and the architectures it is built for.
# Cache entries, so a builder overrides them with -D (for example CMAKE_OSX_ARCHITECTURES=arm64 or
# "arm64;x86_64" when every library it links has those architectures).
macro(plimo_macos_toolchain_defaults)
  plimo_building_for_macos(_plimo_for_macos)
  if(_plimo_for_macos)
    set(CMAKE_OSX_DEPLOYMENT_TARGET "12.0" CACHE STRING "Oldest macOS the program runs on")
    set(CMAKE_OSX_ARCHITECTURES "x86_64" CACHE STRING "Architectures the program is built for")
  endif()
endmacro()

# After project(): what goes into the bundle's Info.plist and how the bundle is signed.
#   PLIMO_CODESIGN_IDENTITY      the signing identity; "-" signs ad hoc (runs on this Mac only)
#   PLIMO_CODESIGN_ENTITLEMENTS  the entitlements the program is signed with
#   PLIMO_HARDENED_RUNTIME       ON with a real identity. An ad hoc signature has no team, and the
#                                hardened runtime's library validation refuses the bundle's own
#                                libraries then, so the program would not start.
#   PLIMO_BUNDLE_SHORT_VERSION   CFBundleShortVersionString
#   PLIMO_BUNDLE_VERSION         CFBundleVersion
macro(plimo_macos_bundle_settings)
  set(PLIMO_CODESIGN_IDENTITY "-" CACHE STRING
    "Identity the macOS bundle is signed with (\"-\" signs ad hoc)")
  set(PLIMO_CODESIGN_ENTITLEMENTS ${PROJECT_SOURCE_DIR}/host/macos/Plimo.entitlements)
  if(PLIMO_CODESIGN_IDENTITY STREQUAL "-")
    set(PLIMO_HARDENED_RUNTIME OFF)
  else()
    set(PLIMO_HARDENED_RUNTIME ON)
  endif()
  set(PLIMO_BUNDLE_SHORT_VERSION "${PROJECT_VERSION}")
  set(PLIMO_BUNDLE_VERSION "${PROJECT_VERSION}")
endmacro()
