# ccache, when it is installed, for every compile (ZFN_CCACHE, ON by default;
# nothing changes when ccache is missing or a compiler launcher is configured
# already). scripts/install-deps installs it.
#
# ccache's base directory is the common parent of the source and build trees:
# paths under it are hashed relative to the build directory, so a clean clone
# in another folder (CI) hits the cache that an earlier clone filled. The
# working directory is left out of the hash (the debug info then names the
# folder that filled the cache). Targets with precompiled headers also need
# the pch_defines and time_macros sloppiness; the others keep __DATE__ and
# __TIME__ exact.
option(ZFN_CCACHE "Compile through ccache when it is installed" ON)
set(ZFN_CCACHE_LAUNCHER "")
if(ZFN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
  find_program(ZFN_CCACHE_PROGRAM ccache)
  if(ZFN_CCACHE_PROGRAM)
    string(REPLACE "/" ";" _src "${PROJECT_SOURCE_DIR}")
    string(REPLACE "/" ";" _bin "${PROJECT_BINARY_DIR}")
    set(_base "")
    list(LENGTH _src _n)
    list(LENGTH _bin _m)
    if(_m LESS _n)
      set(_n ${_m})
    endif()
    math(EXPR _last "${_n} - 1")
    foreach(i RANGE 1 ${_last})
      list(GET _src ${i} a)
      list(GET _bin ${i} b)
      if(NOT a STREQUAL b)
        break()
      endif()
      string(APPEND _base "/${a}")
    endforeach()
    if(_base STREQUAL "")
      set(_base "${PROJECT_SOURCE_DIR}")
    endif()
    set(ZFN_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${_base} CCACHE_NOHASHDIR=true)
    set(CMAKE_C_COMPILER_LAUNCHER ${ZFN_CCACHE_LAUNCHER} ${ZFN_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ZFN_CCACHE_LAUNCHER} ${ZFN_CCACHE_PROGRAM})
    message(STATUS "ccache: ${ZFN_CCACHE_PROGRAM} (base directory ${_base})")
  endif()
endif()

# Called once all targets exist: the launcher of targets with precompiled
# headers gets the sloppiness ccache needs for them.
function(zfn_ccache_precompiled_headers)
  if(NOT ZFN_CCACHE_LAUNCHER)
    return()
  endif()
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
        get_target_property(pch ${t} PRECOMPILE_HEADERS)
        if(pch)
          set_property(TARGET ${t} PROPERTY CXX_COMPILER_LAUNCHER ${ZFN_CCACHE_LAUNCHER}
                                            CCACHE_SLOPPINESS=pch_defines,time_macros ${ZFN_CCACHE_PROGRAM})
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()
