# What `cmake --install` puts under the prefix:
#   the board library, its C header, a pkg-config file and a CMake package
#   (find_package(Tavik_DAC_Intf) gives Tavik_DAC_Intf::Tavik_DAC_Intf);
#   the tavik tool;
#   QXPrimitives with the qxphy package in QX_INSTALL_PYTHON2DIR and
#   QX_INSTALL_PYTHON3DIR (site-packages folders, relative to the prefix or
#   absolute), and a qxphy command that runs the Python 3 one;
#   the man pages qxphy(1) and tavik(1) and the bash completion of both.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(TARGET Tavik_DAC_Intf)
  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tavik_DAC_Intf)
  install(TARGETS Tavik_DAC_Intf EXPORT Tavik_DAC_IntfTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/src/board/tavik_dac_intf.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT Tavik_DAC_IntfTargets NAMESPACE Tavik_DAC_Intf:: DESTINATION ${package_dir})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/Tavik_DAC_IntfConfig.cmake.in
    ${CMAKE_BINARY_DIR}/install/Tavik_DAC_IntfConfig.cmake INSTALL_DESTINATION ${package_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/Tavik_DAC_IntfConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/install/Tavik_DAC_IntfConfig.cmake
                ${CMAKE_BINARY_DIR}/install/Tavik_DAC_IntfConfigVersion.cmake
          DESTINATION ${package_dir})

  # The pkg-config file finds the prefix from its own place, so an install
  # with another --prefix stays right. The library has no "lib" prefix (its
  # Windows name), so it is named by its file.
  file(RELATIVE_PATH TAVIK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/tavik_dac_intf.pc.in ${CMAKE_BINARY_DIR}/install/tavik_dac_intf.pc.in @ONLY)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/install/tavik_dac_intf.pc
       INPUT ${CMAKE_BINARY_DIR}/install/tavik_dac_intf.pc.in)
  install(FILES ${CMAKE_BINARY_DIR}/install/tavik_dac_intf.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

if(TARGET tavik)
  install(TARGETS tavik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/docs/man/tavik.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/tavik DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
endif()

foreach(version 2 3)
  if(NOT TARGET QXPrimitives_py${version})
    continue()
  endif()
  set(python ${QX_PYTHON${version}_EXECUTABLE})
  execute_process(COMMAND ${python} -c "import sys; sys.stdout.write('%d.%d' % sys.version_info[:2])"
                  OUTPUT_VARIABLE python_version)
  set(QX_INSTALL_PYTHON${version}DIR ${CMAKE_INSTALL_LIBDIR}/python${python_version}/site-packages CACHE PATH
      "Where cmake --install puts QXPrimitives and qxphy for Python ${version} (relative to the prefix, or absolute)")
  set(site ${QX_INSTALL_PYTHON${version}DIR})
  install(TARGETS QXPrimitives_py${version} LIBRARY DESTINATION ${site})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/python${version}/qxphy DESTINATION ${site}
          FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
endforeach()

if(TARGET QXPrimitives_py3)
  # The command finds the package in the site-packages folder it was installed with.
  execute_process(COMMAND ${QX_PYTHON3_EXECUTABLE} -c "import sys; sys.stdout.write(sys.executable)"
                  OUTPUT_VARIABLE QXPHY_INTERPRETER)
  if(IS_ABSOLUTE ${QX_INSTALL_PYTHON3DIR})
    set(QXPHY_SITE_EXPRESSION "'${QX_INSTALL_PYTHON3DIR}'")
  else()
    file(RELATIVE_PATH bin_to_site /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${QX_INSTALL_PYTHON3DIR})
    set(QXPHY_SITE_EXPRESSION "os.path.join(os.path.dirname(os.path.realpath(__file__)), '${bin_to_site}')")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/python/qxphy_command.in ${CMAKE_BINARY_DIR}/install/qxphy @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/install/qxphy DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/docs/man/qxphy.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/qxphy DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
endif()
