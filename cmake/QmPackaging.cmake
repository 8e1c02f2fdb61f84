# Windows resources and installer script, and the Linux packages (cpack: .deb; scripts/package: .run).

# One version value feeds the code, the Windows version resource and the packages.
string(REPLACE "+" "." QM_VERSION_DOTS "${QM_PRODUCT_VERSION}")
if(NOT QM_VERSION_DOTS STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "QM_PRODUCT_VERSION ${QM_PRODUCT_VERSION} does not match the project version ${PROJECT_VERSION}")
endif()
string(REPLACE "." "," QM_VERSION_COMMAS "${PROJECT_VERSION}")
set(QM_WINDOWS_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging/windows)
set(QM_WINDOWS_STAGE_DIR ${CMAKE_BINARY_DIR}/windows-stage)
set(QM_WINDOWS_RC ${CMAKE_BINARY_DIR}/generated/windows/quillmar_mail.rc)
configure_file(${QM_WINDOWS_PACKAGING_DIR}/quillmar_mail.rc.in ${QM_WINDOWS_RC} @ONLY)
configure_file(${QM_WINDOWS_PACKAGING_DIR}/quillmar_mail.iss.in ${CMAKE_BINARY_DIR}/generated/windows/quillmar_mail.iss
               @ONLY)

if(WIN32 OR NOT TARGET quillmar_mail)
  return()
endif()

# Linux layout: the executable, the module and "data" together in lib/quillmar-mail, a command in bin.
include(GNUInstallDirs)
set(QM_APP_DIR ${CMAKE_INSTALL_LIBDIR}/quillmar-mail)
set_target_properties(quillmar_mail quillmar_app PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS quillmar_mail quillmar_app RUNTIME DESTINATION ${QM_APP_DIR} LIBRARY DESTINATION ${QM_APP_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${QM_APP_DIR}/data)
install(CODE "file(MAKE_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR})
  file(CREATE_LINK ../${QM_APP_DIR}/quillmar_mail
       \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillmar-mail SYMBOLIC)")
set(QM_DESKTOP_EXEC "quillmar-mail")
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/quillmar-mail.desktop.in
               ${CMAKE_BINARY_DIR}/generated/linux/quillmar-mail.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/linux/quillmar-mail.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/linux/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_PACKAGE_NAME quillmar-mail)
set(CPACK_PACKAGE_VENDOR Quillmar)
set(CPACK_PACKAGE_CONTACT "Quillmar <support@${QM_WEB_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop e-mail client")
set(CPACK_PACKAGE_VERSION ${QM_PRODUCT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
# The Debian packages of every library it links, found by dpkg-shlibdeps; the module is its own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/src)
# Loaded at run time rather than linked: the keyring service and the platform plug-in's own needs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, qt6-qpa-plugins")
include(CPack)
