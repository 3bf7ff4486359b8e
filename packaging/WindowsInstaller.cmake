# The Windows installer, vetlis-VERSION-win64.exe (cpack in the build folder):
# the programs with the DLLs and Qt plugins they load beside them, Start-menu
# entries for the window and the production window, an uninstaller. 64-bit
# only: Qt and the programs are, and so is the installer itself, which then
# installs into the 64-bit Program Files.
install(TARGETS vetlis vetlis-cli RUNTIME DESTINATION .)
install(FILES ${VETLIS_WINDOWS_DEPLOYED_DLLS} DESTINATION .)
foreach(plugin IN LISTS VETLIS_WINDOWS_PLUGINS)
    get_filename_component(folder ${plugin} DIRECTORY)
    install(FILES ${VETLIS_WINDOWS_QT}/plugins/${plugin} DESTINATION ${folder})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/examples/example.hex DESTINATION examples)
install(FILES copyright DESTINATION . RENAME copyright.txt)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME vetlis)
set(CPACK_PACKAGE_VENDOR "Vetlis tool developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop tool and command line for the Vetlis serial EEPROM programmer")
set(CPACK_PACKAGE_FILE_NAME vetlis-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vetlis)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vetlis)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_PACKAGE_NAME "Ветлис")
set(CPACK_NSIS_DISPLAY_NAME "Ветлис")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DEFINES "  Target amd64-unicode")
set(CPACK_NSIS_INSTALLED_ICON_NAME vetlis.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Written into CPackConfig.cmake within double quotes: hence NSIS's single
# quotes and the doubled backslashes.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [[
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Ветлис.lnk' '$INSTDIR\\vetlis.exe'
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Ветлис — производство.lnk' '$INSTDIR\\vetlis.exe' '--production'
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Ветлис — буфер.lnk' '$INSTDIR\\vetlis.exe' '--buffer'
]])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Ветлис.lnk'
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Ветлис — производство.lnk'
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Ветлис — буфер.lnk'
]])
include(CPack)
