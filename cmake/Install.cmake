# What `cmake --install` puts under the prefix: the programs, the desktop entry, the icon in the
# hicolor theme, the thumbnailer entry for file managers and the manual pages. Included at the
# end of the top-level CMakeLists, when every target exists. Nothing else (tests, libraries,
# headers) is installed.
include(GNUInstallDirs)

set(_kovalin_viewer OFF)
if(KOVALIN_WITH_QT AND TARGET kovalin)
  set(_kovalin_viewer ON)
endif()

set(KOVALIN_ICON_SIZES 16 32 48 256)
set(_kovalin_icons ${PROJECT_SOURCE_DIR}/res/icons)
set(_kovalin_man1 ${CMAKE_INSTALL_MANDIR}/man1)

# Every directory the rules below install into, so that `make uninstall` can tell which of
# them an install created.
set(_kovalin_doc ${CMAKE_INSTALL_DATADIR}/doc/kovalin)
set(_kovalin_thumbnailers ${CMAKE_INSTALL_DATADIR}/thumbnailers)
set(_kovalin_dest_dirs ${CMAKE_INSTALL_BINDIR} ${_kovalin_man1} ${_kovalin_doc})
if(TARGET kovalin-thumbnailer)
  list(APPEND _kovalin_dest_dirs ${_kovalin_thumbnailers})
endif()
if(_kovalin_viewer)
  list(APPEND _kovalin_dest_dirs ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size IN LISTS KOVALIN_ICON_SIZES)
    list(APPEND _kovalin_dest_dirs ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

# `make install` sets KOVALIN_INSTALL_RECORD: the record lists the files installed and the
# directories that did not exist before. It is kept apart from install_manifest.txt, which
# every `cmake --install` (the install test, CPack) rewrites.
install(CODE "set(_kovalin_dest_dirs \"${_kovalin_dest_dirs}\")")
# Install scripts run under old policies; these blocks use today's (IN_LIST, while checks).
install(CODE [[
  cmake_policy(PUSH)
  cmake_policy(VERSION 3.25)
  set(_kovalin_created_dirs "")
  if(DEFINED ENV{KOVALIN_INSTALL_RECORD})
    foreach(rel IN LISTS _kovalin_dest_dirs)
      set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${rel}")
      cmake_path(NORMAL_PATH dir)
      string(REGEX REPLACE "(.)/$" "\\1" dir "${dir}")
      while(NOT dir STREQUAL "" AND NOT IS_DIRECTORY "${dir}" AND NOT dir IN_LIST _kovalin_created_dirs)
        list(APPEND _kovalin_created_dirs "${dir}")
        cmake_path(GET dir PARENT_PATH dir)
      endwhile()
    endforeach()
  endif()
  cmake_policy(POP)
]])

# Debian's machine-readable copyright file: Kovalin's MIT licence and the licences of what the
# repository ships from elsewhere.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_kovalin_doc})
if(TARGET kovalin-sheet)
  install(TARGETS kovalin-sheet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# File managers (Nautilus, Thunar through tumbler, Nemo, Caja) look for thumbnailers in
# share/thumbnailers of every data directory and run the one named for a file's MIME type.
if(TARGET kovalin-thumbnailer)
  install(TARGETS kovalin-thumbnailer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kovalin.thumbnailer DESTINATION ${_kovalin_thumbnailers})
endif()
if(_kovalin_viewer)
  install(TARGETS kovalin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kovalin.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size IN LISTS KOVALIN_ICON_SIZES)
    install(FILES ${_kovalin_icons}/kovalin-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kovalin.png)
  endforeach()
endif()

# The manual pages (which carry the project version) and the changelog are installed gzipped, as
# Debian packages have them.
find_program(KOVALIN_GZIP gzip REQUIRED)
set(_kovalin_gzipped)
macro(_kovalin_gzip plain)
  # -n: no name or time stamp in the archive, so the package is the same on every build.
  add_custom_command(OUTPUT ${plain}.gz
                     COMMAND ${KOVALIN_GZIP} -9 -n -c ${plain} > ${plain}.gz
                     DEPENDS ${plain}
                     COMMENT "Compressing ${plain}")
  list(APPEND _kovalin_gzipped ${plain}.gz)
endmacro()

set(_kovalin_man_pages)
if(TARGET kovalin-sheet)
  list(APPEND _kovalin_man_pages kovalin-sheet)
endif()
if(TARGET kovalin-thumbnailer)
  list(APPEND _kovalin_man_pages kovalin-thumbnailer)
endif()
if(_kovalin_viewer)
  list(APPEND _kovalin_man_pages kovalin)
endif()
foreach(page IN LISTS _kovalin_man_pages)
  set(plain ${PROJECT_BINARY_DIR}/packaging/${page}.1)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${page}.1 ${plain} @ONLY)
  _kovalin_gzip(${plain})
  install(FILES ${plain}.gz DESTINATION ${_kovalin_man1})
endforeach()

# Debian's changelog, whose newest entry is the project version.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog COPYONLY)
_kovalin_gzip(${PROJECT_BINARY_DIR}/packaging/changelog)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${_kovalin_doc})
add_custom_target(kovalin_gzipped_docs ALL DEPENDS ${_kovalin_gzipped})

# Written by the last install rule of the project, so that it lists every file installed, also
# by rules that come after this file.
function(_kovalin_install_record)
  install(CODE [[
    cmake_policy(PUSH)
    cmake_policy(VERSION 3.25)
    if(DEFINED ENV{KOVALIN_INSTALL_RECORD})
      set(_record "$ENV{KOVALIN_INSTALL_RECORD}")
      set(_lines "")
      foreach(dir IN LISTS _kovalin_created_dirs)
        list(APPEND _lines "d ${dir}")
      endforeach()
      foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        list(APPEND _lines "f ${file}")
      endforeach()
      # A repeated install finds its directories already there: keep what an earlier one
      # recorded and is still in place.
      if(EXISTS "${_record}")
        file(STRINGS "${_record}" _old)
        foreach(line IN LISTS _old)
          string(SUBSTRING "${line}" 2 -1 path)
          if(EXISTS "${path}" OR IS_SYMLINK "${path}")
            list(APPEND _lines "${line}")
          endif()
        endforeach()
      endif()
      list(REMOVE_DUPLICATES _lines)
      list(SORT _lines)
      list(JOIN _lines "\n" _text)
      file(WRITE "${_record}" "${_text}\n")
    endif()
    cmake_policy(POP)
  ]])
endfunction()
cmake_language(DEFER CALL _kovalin_install_record)
