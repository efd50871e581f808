# `cmake --install` lays out the platform as an SDK: the Windows headers, the platform's
# libraries under their Windows file names, and a CMake package, so that an outside program
# can find_package(ZelPlatform) and build like a Windows program against the SDK.
set(ZEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZelPlatform)
install(DIRECTORY ${ZEL_PLATFORM_INCLUDE}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zelplatform)

set(zel_sdk_targets)
foreach(t zelmachine kernel32 gdi32 user32 advapi32 version)
  if(TARGET ${t})
    list(APPEND zel_sdk_targets ${t})
  endif()
endforeach()
install(TARGETS ${zel_sdk_targets} EXPORT ZelPlatformTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zelplatform
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zelrc)
  install(TARGETS zelrc EXPORT ZelPlatformTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(EXPORT ZelPlatformTargets NAMESPACE ZelPlatform:: DESTINATION ${ZEL_INSTALL_CMAKEDIR})

include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ZelPlatformConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/ZelPlatformConfig.cmake
                              INSTALL_DESTINATION ${ZEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZelPlatformConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZelPlatformConfig.cmake
              ${CMAKE_BINARY_DIR}/ZelPlatformConfigVersion.cmake
        DESTINATION ${ZEL_INSTALL_CMAKEDIR})
