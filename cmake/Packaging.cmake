# `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr makes
# a package for Debian 12: the program, the runner and its modules, the man
# page, the Python module in Debian's dist-packages, the desktop entry, the
# examples and the manual. Library dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME glimmerline)
set(CPACK_PACKAGE_VENDOR "The Glimmerline developers")
set(CPACK_PACKAGE_CONTACT "The Glimmerline developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulate, fit and analyse optical emission spectra of plasmas")
set(CPACK_PACKAGE_DESCRIPTION
    "Glimmerline simulates the emission spectrum a spectrometer with a camera records from a gas, and \
fits measured spectra: temperatures with their errors, the instrument, several species, responses and \
the line data's uncertainty; it names lines and makes Boltzmann plots, reads camera files and fits \
batches. It comes with a headless runner, glimmerline-sim, and a Python module.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
if(GLIMMERLINE_PYTHON)
  # The module is built for this interpreter's minor version.
  math(EXPR nextMinor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${nextMinor}), python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pandas")
endif()
include(CPack)
