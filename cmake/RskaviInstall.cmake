# Install rules: librskavi with its SONAME, the public headers under
# include/rskavi/, the exported target rskavi::rskavi with a package config and
# version file, rskavi.pc, kavi-sim, the default configuration files, the
# Python module when it is built; and the Debian package made by CPack.
include(GNUInstallDirs)
# Installing (and cpack) takes the build as it is instead of building every
# target first; ./dev package builds before it packages.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CMakePackageConfigHelpers)

set(RSKAVI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rskavi)
set(RSKAVI_PYTHON_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/python3/dist-packages CACHE STRING
  "Folder, relative to the prefix, for the Python module (Debian's folder for /usr/bin/python3)")

install(TARGETS rskavi EXPORT rskaviTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
# The public headers, in one folder: reached as <rskavi/ServiceInterface.h>
# (include/) or flat as "ServiceInterface.h" (include/rskavi/); both folders
# are on the exported target's and the pkg-config file's include path.
install(FILES ${RSKAVI_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rskavi COMPONENT dev)
install(EXPORT rskaviTargets NAMESPACE rskavi:: DESTINATION ${RSKAVI_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/templates/rskaviConfig.cmake.in
  ${PROJECT_BINARY_DIR}/rskaviConfig.cmake INSTALL_DESTINATION ${RSKAVI_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/rskaviConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/rskaviConfig.cmake ${PROJECT_BINARY_DIR}/rskaviConfigVersion.cmake
  DESTINATION ${RSKAVI_CMAKE_DIR} COMPONENT dev)
# pkg-config: paths relative to the .pc file's own folder, so the file stays
# right wherever the tree is unpacked.
file(RELATIVE_PATH RSKAVI_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/rskavi.pc.in ${PROJECT_BINARY_DIR}/rskavi.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/rskavi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)

install(FILES ${PROJECT_SOURCE_DIR}/config/tracelog.properties
  ${PROJECT_SOURCE_DIR}/config/robot_error_info.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/rskavi/config COMPONENT runtime)

if(TARGET kavi-sim)
  file(RELATIVE_PATH rel /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(kavi-sim PROPERTIES INSTALL_RPATH "$ORIGIN/${rel}")
  install(TARGETS kavi-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  # The live view's page, found next to the installed program.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kavi-sim/web
    COMPONENT runtime)
endif()

# The module may not exist (RSKAVI_BUILD_PYTHON off, or no Python headers).
if(TARGET py3kaviheron)
  file(RELATIVE_PATH rel /${RSKAVI_PYTHON_INSTALL_DIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(py3kaviheron PROPERTIES INSTALL_RPATH "$ORIGIN/${rel}")
  install(TARGETS py3kaviheron LIBRARY DESTINATION ${RSKAVI_PYTHON_INSTALL_DIR} COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/src/python3/libpy3kaviheron.pyi
    DESTINATION ${RSKAVI_PYTHON_INSTALL_DIR} COMPONENT runtime)
endif()

# The rskavi package: its Python files and its extension, in one folder.
if(TARGET rskavi_pyext)
  file(RELATIVE_PATH rel /${RSKAVI_PYTHON_INSTALL_DIR}/rskavi /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(rskavi_pyext PROPERTIES INSTALL_RPATH "$ORIGIN/${rel}")
  install(TARGETS rskavi_pyext LIBRARY DESTINATION ${RSKAVI_PYTHON_INSTALL_DIR}/rskavi
    COMPONENT runtime)
  list(TRANSFORM RSKAVI_PY_FILES PREPEND ${RSKAVI_PY_DIR}/ OUTPUT_VARIABLE rskavi_py_paths)
  install(FILES ${rskavi_py_paths} DESTINATION ${RSKAVI_PYTHON_INSTALL_DIR}/rskavi
    COMPONENT runtime)
endif()

# Debian package: one package with library, headers, module and simulator.
# Runtime dependencies are the Debian packages that own the libraries this
# build links, so they match this machine's release.
function(rskavi_debian_owner out lib_target fallback)
  set(pkg ${fallback})
  find_program(RSKAVI_DPKG dpkg)
  set(file "")
  if(TARGET ${lib_target})
    get_target_property(file ${lib_target} LOCATION)
  endif()
  if(NOT file)
    foreach(l ${ARGN})
      if(EXISTS ${l})
        set(file ${l})
        break()
      endif()
    endforeach()
  endif()
  if(RSKAVI_DPKG AND file)
    get_filename_component(real ${file} REALPATH)
    execute_process(COMMAND ${RSKAVI_DPKG} -S ${real} OUTPUT_VARIABLE owner
      RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0 AND owner MATCHES "^([^:,]+)")
      set(pkg ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} ${pkg} PARENT_SCOPE)
endfunction()
rskavi_debian_owner(dep_protobuf protobuf::libprotobuf libprotobuf32)
set(RSKAVI_LIBDIRS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
rskavi_debian_owner(dep_log4cplus "" liblog4cplus-2.0.5 ${RSKAVI_LIBDIRS}/liblog4cplus.so)
rskavi_debian_owner(dep_libconfig "" libconfig9 ${RSKAVI_LIBDIRS}/libconfig.so)
rskavi_debian_owner(dep_httplib "" libcpp-httplib0.11 ${RSKAVI_LIBDIRS}/libcpp-httplib.so)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rskavi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "rskavi")
set(CPACK_PACKAGE_CONTACT "rskavi developers <rskavi@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Client SDK for a six-axis robot arm: C++ facade, flat C interface, Python module, simulator")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# kavi-sim --http serves three.js from Debian's libjs-three (SimWebConfig::threeRoot).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "${dep_protobuf}, ${dep_log4cplus}, ${dep_libconfig}, ${dep_httplib}, libjs-three, python3")
set(CPACK_PACKAGE_FILE_NAME rskavi_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
include(CPack)
