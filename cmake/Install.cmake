include(CMakePackageConfigHelpers)

set(kolac_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kolac)

install(TARGETS kolac kolcore EXPORT kolac)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kolac TYPE INCLUDE)
install(EXPORT kolac NAMESPACE kolac:: FILE kolacConfig.cmake DESTINATION ${kolac_package_dir})

write_basic_package_version_file(kolacConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kolacConfigVersion.cmake DESTINATION ${kolac_package_dir})

# The paths in kolac.pc are relative to the file itself, so the installed tree can be moved.
file(RELATIVE_PATH kolac_include_from_lib ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/kolac.pc.in kolac.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kolac.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
