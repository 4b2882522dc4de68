# Read by CPack before it builds a package, and run again after it (through
# CPACK_POST_BUILD_SCRIPTS). A .deb must say which SDL libraries it needs:
# CPack leaves Depends empty, with one easily missed line, when
# dpkg-shlibdeps is missing, and stops with a terse message when the file
# utility is; here either is a clear error before anything is built, and a
# package that still came out without its dependencies is removed with one.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  return()
endif()

if(NOT CPACK_PACKAGE_FILES)
  # Before the build.
  foreach(tool IN ITEMS file dpkg-shlibdeps)
    find_program(PLIMBO_DEB_TOOL_${tool} ${tool})
    if(NOT PLIMBO_DEB_TOOL_${tool})
      message(FATAL_ERROR "The .deb needs '${tool}' to compute its dependencies, and it is missing: "
                          "install the Debian packages file and dpkg-dev (tools/install-deps.sh build)")
    endif()
  endforeach()
  if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    # A cross-built package: dpkg-shlibdeps, which CPack starts, then looks
    # up the libraries installed for that architecture (multiarch) instead
    # of this machine's own.
    set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  endif()
  return()
endif()

# After the build: each SDL library the game links, and zlib, is a
# dependency.
find_program(PLIMBO_DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${PLIMBO_DPKG_DEB} --field ${package} Depends
                  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE)
  # "libc6 (>= 2.34), libsdl2-2.0-0 (>= 2.0.12), ..." to a list of names.
  string(REGEX REPLACE " \\([^)]*\\)" "" names "${depends}")
  string(REPLACE ", " ";" names "${names}")
  foreach(library IN ITEMS libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-gfx-1.0-0 zlib1g)
    if(NOT library IN_LIST names)
      file(REMOVE ${package})
      message(FATAL_ERROR "${package} came out without ${library} in its Depends ('${depends}'), "
                          "so it was removed: are the SDL libraries and zlib installed from Debian's packages?")
    endif()
  endforeach()
endforeach()
