# The library, its header and data, and the files by which pkg-config and CMake find them.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package ${CMAKE_INSTALL_LIBDIR}/cmake/zarn)

install(TARGETS zarn EXPORT zarn INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/zarn TYPE INCLUDE)
# Always share/zarn: that is what the library looks for above its own folder.
install(DIRECTORY ${PROJECT_BINARY_DIR}/share/zarn DESTINATION share)

install(EXPORT zarn NAMESPACE zarn:: FILE zarnConfig.cmake DESTINATION ${package})
write_basic_package_version_file(zarnConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zarnConfigVersion.cmake DESTINATION ${package})

# Relative to the file itself, so that the prefix can be chosen when installing.
file(RELATIVE_PATH pkgconfig_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(cmake/zarn.pc.in zarn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zarn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Last, once the library is in place.
install(CODE "set(zarn_library_folder \"${CMAKE_INSTALL_LIBDIR}\")")
install(SCRIPT cmake/LoaderCache.cmake)
