# Includes name a header by its path from the top of the tree (#include "flic/chunk.h"), yet no
# target sees the whole tree: each library and program can include the headers of its own folder
# and those of the libraries it links, no others. So a header that is not below a layer (flic
# including the sheet, the window layer including its Qt backend) fails to build there.
#
# A target's folder is reached through an include root of its own in the build tree, which holds
# only that folder, linked to the source: BUILD/include/TARGET/flic -> SOURCE/flic. A library adds
# its root to what it passes on to the targets linking it; a program keeps its root to itself. A
# folder holding other targets' folders (platform/ui holds platform/ui/qt) is linked entry by entry,
# without those.
#
# Called once at the end of the top-level CMakeLists, when every target exists.

# Every library and program defined in DIR and below.
function(_kovalin_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _kovalin_targets_below(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(kovalin_include_roots)
  _kovalin_targets_below(${PROJECT_SOURCE_DIR} all_targets)
  set(targets "")
  set(target_dirs "")
  foreach(target IN LISTS all_targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      list(APPEND targets ${target})
      get_target_property(dir ${target} SOURCE_DIR)
      list(APPEND target_dirs ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES target_dirs)

  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    # Links only: removing them leaves the sources alone.
    file(REMOVE_RECURSE ${root})

    # Folders below this one that hold targets of their own.
    set(nested "")
    foreach(other IN LISTS target_dirs)
      cmake_path(IS_PREFIX dir ${other} NORMALIZE is_below)
      if(is_below AND NOT other STREQUAL dir)
        list(APPEND nested ${other})
      endif()
    endforeach()

    if(rel STREQUAL "")
      message(FATAL_ERROR "${target} is defined at the top of the tree, which would make every folder includable")
    elseif(nested STREQUAL "")
      cmake_path(GET rel PARENT_PATH parent)
      file(MAKE_DIRECTORY ${root}/${parent})
      file(CREATE_LINK ${dir} ${root}/${rel} SYMBOLIC)
    else()
      file(MAKE_DIRECTORY ${root}/${rel})
      # Globbed again on every build, so a header added later is found without configuring by hand.
      file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true ${dir}/*)
      foreach(entry IN LISTS entries)
        set(holds_target OFF)
        foreach(other IN LISTS nested)
          cmake_path(IS_PREFIX entry ${other} NORMALIZE entry_holds)
          if(entry_holds)
            set(holds_target ON)
          endif()
        endforeach()
        if(NOT holds_target)
          cmake_path(GET entry FILENAME name)
          file(CREATE_LINK ${entry} ${root}/${rel}/${name} SYMBOLIC)
        endif()
      endforeach()
    endif()

    if(type STREQUAL "EXECUTABLE")
      target_include_directories(${target} PRIVATE ${root})
    else()
      target_include_directories(${target} PUBLIC ${root})
    endif()
  endforeach()
endfunction()
