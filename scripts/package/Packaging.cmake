# The Debian package of the program (cpack in the build folder, or scripts/package.sh): the
# programs under /opt/tabelix and the desktop's side; the maintainer scripts prepare the data
# folder /var/opt/tabelix on the machine where it is installed.
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${TABELIX_DIRECTORY_PERMISSIONS})
set(CPACK_PACKAGE_NAME tabelix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tabelix")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Section I report forms and the exchange file for the regional fund (ВТКУ)")
set(CPACK_PACKAGE_DESCRIPTION
    "tabelix keeps the monthly Section I report forms of an organisation of the regional \
compulsory health-insurance scheme and writes the DBF exchange file for the regional fund. \
Its programs are root's in /opt/tabelix; its database, settings and working folders live in \
/var/opt/tabelix, which the members of the group tabelix share and nobody else reads.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Only the program's own files: the files of the data folder are made there after
# installation, by the program's rule, and never belong to the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Program;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tabelix developers <tabelix@localhost>" CACHE STRING
    "The maintainer the package names")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (Qt, fbclient, shapelib, libzip, pugixml) as dpkg-shlibdeps
# finds them; besides them what is loaded or used without being linked: the embedded engine,
# Qt's platform plugins and Russian translations, the font of the key labels, and xdg-open,
# which opens the user's guide in the desktop's browser.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server-core, qt6-qpa-plugins, qt6-translations-l10n, fonts-comic-neue, adduser, \
xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc, libreoffice-l10n-ru")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server, firebird3.0-utils")
# The administrator's own file, which dpkg keeps when he changed it.
file(WRITE ${CMAKE_BINARY_DIR}/package/conffiles "/etc/opt/tabelix/recover.sh\n")
foreach(script preinst postinst postrm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${script}
                   ${CMAKE_BINARY_DIR}/package/${script} @ONLY FILE_PERMISSIONS OWNER_READ
                   OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/preinst
                                       ${CMAKE_BINARY_DIR}/package/postinst
                                       ${CMAKE_BINARY_DIR}/package/postrm
                                       ${CMAKE_BINARY_DIR}/package/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
