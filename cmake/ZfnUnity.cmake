# Unity builds (ZFN_UNITY_BUILD, ON unless configured OFF): the sources of
# the big targets are compiled in batches, one translation unit per batch, so
# that headers are parsed and the templates they share (the standard library,
# GoogleTest, Eigen) are instantiated and optimised once per batch instead of
# once per file.
#
# The batches are written here rather than by CMake's own UNITY_BUILD: CMake
# (before 3.32) includes the sources by absolute path, which gives every clone
# of the tree different translation units and so no ccache hits across clones.
# Ours include them by paths relative to the batch file, so a clean clone in
# another folder compiles the same units (see cmake/ZfnCcache.cmake).
#
# Rules for sources in a batch:
# - File-local names (anonymous namespaces, static functions) must differ
#   between the files of a target: the files of a batch share one anonymous
#   namespace. Test sources keep their helpers and tests in a namespace named
#   after the file.
# - A source that uses Eigen includes Utilities/EigenCommon/EigenCommon.h
#   first (it configures Eigen); the analytics sources that reach Eigen form
#   batches of their own, of ZFN_UNITY_EIGEN_BATCH_SIZE sources each, and
#   each such batch includes EigenCommon.h first itself. The batches stay
#   small: GCC's time on a translation unit full of Eigen code grows faster
#   than its size (twelve of these sources in one unit took three times as
#   long as the twelve compiled one by one, four in one unit less than one by
#   one), and one batch of every Eigen user compiled for minutes on one core
#   while the other cores had nothing left to do. A source that includes one
#   of Eigen's decomposition modules itself (Dense, QR, SVD, Eigenvalues, LU,
#   Cholesky) is a batch of its own: one such source instantiates and
#   optimises as much as a whole batch of the others (the one holding the
#   library's shared decompositions takes over a minute alone under the
#   sanitizers), and four of them in one unit took up to three minutes on one
#   core, with no time saved over compiling them one by one.
# - Sources with compile definitions of their own (the build paths some tests
#   use, zfn_source_paths) form batches of their own, compiled with the
#   definitions of all their sources, so that the paths of one clone stay out
#   of every other unit.
# - A source that cannot share a translation unit is left out with the source
#   property SKIP_UNITY_BUILD_INCLUSION (with a comment why), as with CMake's
#   own unity builds, and is compiled on its own.
if(NOT ZFN_UNITY_BUILD)
  return()
endif()

set(ZFN_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity translation unit of the libraries")
set(ZFN_UNITY_TEST_BATCH_SIZE 16 CACHE STRING "Sources per unity translation unit of the test programs")
set(ZFN_UNITY_EIGEN_BATCH_SIZE 4 CACHE STRING "Sources per unity translation unit of the sources that reach Eigen")

# Sets <out> to TRUE when <src> includes Eigen: EigenCommon.h or an Eigen
# header directly, or through one of our headers (looked up beside the source
# and under the given include roots) that does.
function(_zfn_reaches_eigen src out)
  set(${out} FALSE PARENT_SCOPE)
  get_filename_component(here "${src}" DIRECTORY)
  file(STRINGS "${src}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "EigenCommon\\.h|<Eigen/")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(line MATCHES "include[ \t]*\"([^\"]+)\"")
      foreach(root IN ITEMS "${here}" ${ARGN})
        if(EXISTS "${root}/${CMAKE_MATCH_1}")
          file(STRINGS "${root}/${CMAKE_MATCH_1}" eigen REGEX "EigenCommon\\.h|<Eigen/")
          if(eigen)
            set(${out} TRUE PARENT_SCOPE)
            return()
          endif()
          break()
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

# zfn_unity(<target> BATCH <n> [EIGEN_ROOTS <dir>...])
# Replaces the C++ sources of <target> by unity batches of <n> sources (in the
# target's source order). With EIGEN_ROOTS, the sources that reach Eigen
# (headers looked up under those roots) form batches of their own, of
# ZFN_UNITY_EIGEN_BATCH_SIZE sources each, and those that include an Eigen
# decomposition module themselves a batch each.
function(zfn_unity target)
  cmake_parse_arguments(arg "" "BATCH" "EIGEN_ROOTS" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unity_dir "${binary_dir}/unity/${target}")

  set(plain "")
  set(defined "")
  set(eigen "")
  set(eigen_alone "")
  foreach(s IN LISTS sources)
    if(s MATCHES "^\\$<" OR NOT s MATCHES "\\.(cc|cpp|cxx)$")
      continue()
    endif()
    get_filename_component(file "${s}" ABSOLUTE BASE_DIR "${source_dir}")
    set(alone FALSE)
    # Left out: marked so, generated (may not exist yet), or compiled with
    # options of its own (as CMake's unity builds do).
    foreach(p SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(v "${file}" TARGET_DIRECTORY ${target} ${p})
      if(v)
        set(alone TRUE)
      endif()
    endforeach()
    if(alone)
      continue()
    endif()
    set(in_eigen FALSE)
    if(arg_EIGEN_ROOTS)
      _zfn_reaches_eigen("${file}" in_eigen ${arg_EIGEN_ROOTS})
    endif()
    # A source with definitions of its own (the build paths of zfn_source_paths)
    # shares a batch only with other such sources; the batch is compiled with
    # all their definitions. One that reaches Eigen stays alone.
    get_source_file_property(defs "${file}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    if(defs)
      if(NOT in_eigen)
        list(APPEND defined "${file}")
      endif()
      continue()
    endif()
    if(in_eigen)
      file(STRINGS "${file}" decomposition
           REGEX "^[ \t]*#[ \t]*include[ \t]*<Eigen/(Dense|QR|SVD|Eigenvalues|LU|Cholesky)>")
      if(decomposition)
        list(APPEND eigen_alone "${file}")
      else()
        list(APPEND eigen "${file}")
      endif()
    else()
      list(APPEND plain "${file}")
    endif()
  endforeach()

  # Batches of at most <size> sources of <list>, appended to <batches> (as
  # "|"-joined lists); an Eigen batch is marked by a leading "eigen|".
  macro(_zfn_unity_batches list size mark)
    set(batch "")
    foreach(file IN LISTS ${list})
      list(APPEND batch "${file}")
      list(LENGTH batch n)
      if(n EQUAL ${size})
        list(JOIN batch "|" joined)
        list(APPEND batches "${mark}${joined}")
        set(batch "")
      endif()
    endforeach()
    if(batch)
      list(JOIN batch "|" joined)
      list(APPEND batches "${mark}${joined}")
    endif()
  endmacro()
  set(batches "")
  _zfn_unity_batches(plain ${arg_BATCH} "")
  _zfn_unity_batches(defined ${arg_BATCH} "defined|")
  _zfn_unity_batches(eigen ${ZFN_UNITY_EIGEN_BATCH_SIZE} "eigen|")
  _zfn_unity_batches(eigen_alone 1 "eigen|")

  set(index 0)
  set(units "")
  foreach(joined IN LISTS batches)
    string(REPLACE "|" ";" batch "${joined}")
    set(content "/* Unity batch of ${target}, written by cmake/ZfnUnity.cmake. */\n")
    set(batch_defs "")
    if(batch MATCHES "^defined;")
      list(POP_FRONT batch)
      foreach(file IN LISTS batch)
        get_source_file_property(defs "${file}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
        list(APPEND batch_defs ${defs})
      endforeach()
      list(REMOVE_DUPLICATES batch_defs)
    endif()
    if(batch MATCHES "^eigen;")
      list(POP_FRONT batch)
      # Eigen configured before any source of the batch reaches it.
      string(APPEND content "#include \"Utilities/EigenCommon/EigenCommon.h\"\n")
    endif()
    foreach(file IN LISTS batch)
      file(RELATIVE_PATH rel "${unity_dir}" "${file}")
      string(APPEND content "#include \"${rel}\"\n")
    endforeach()
    # Rewritten only when the content changes.
    file(CONFIGURE OUTPUT "${unity_dir}/unity_${index}.cxx" CONTENT "${content}")
    list(APPEND units "${unity_dir}/unity_${index}.cxx")
    if(batch_defs)
      set_source_files_properties("${unity_dir}/unity_${index}.cxx" TARGET_DIRECTORY ${target}
                                  PROPERTIES COMPILE_DEFINITIONS "${batch_defs}")
    endif()
    set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR index "${index} + 1")
  endforeach()
  target_sources(${target} PRIVATE ${units})
  # GCC takes every file of a batch for a header and warns of types from an
  # anonymous namespace used by a test's class: in one source file that is the
  # intended use.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# ---------------------------------------------------------------------------
# Sources left out of the batches.

# zfn_unity_skip(<target> <source>...): compiles the sources of <target> on
# their own (when the target is built at all).
function(zfn_unity_skip target)
  if(TARGET ${target} AND ARGN)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# Engine runtime: the core_common units each name their message unit kUnit.
file(GLOB _zfn_core_units ${PROJECT_SOURCE_DIR}/engine/ops/common/core_common/*.cpp)
foreach(f IN LISTS _zfn_core_units)
  file(STRINGS "${f}" _unit REGEX "constexpr const char\\* kUnit")
  if(_unit)
    zfn_unity_skip(z3rk_obj "${f}")
  endif()
endforeach()

# ---------------------------------------------------------------------------
zfn_unity(zfnhost BATCH ${ZFN_UNITY_BATCH_SIZE})
zfn_unity(zfnkib_obj BATCH ${ZFN_UNITY_BATCH_SIZE} EIGEN_ROOTS ${PROJECT_SOURCE_DIR}/analytics)
zfn_unity(zfndoq_obj BATCH ${ZFN_UNITY_BATCH_SIZE})
zfn_unity(z3rk_obj BATCH ${ZFN_UNITY_BATCH_SIZE})
zfn_unity(host_tests BATCH ${ZFN_UNITY_TEST_BATCH_SIZE})
zfn_unity(analytics_tests BATCH ${ZFN_UNITY_TEST_BATCH_SIZE}
          EIGEN_ROOTS ${PROJECT_SOURCE_DIR}/analytics ${PROJECT_SOURCE_DIR}/tests/analytics)
zfn_unity(business_tests BATCH ${ZFN_UNITY_TEST_BATCH_SIZE})
zfn_unity(engine_tests BATCH ${ZFN_UNITY_TEST_BATCH_SIZE})
zfn_unity(zfncall_obj BATCH ${ZFN_UNITY_BATCH_SIZE})
zfn_unity(zfnzamoxi_wrapper BATCH ${ZFN_UNITY_BATCH_SIZE})
zfn_unity(planning_wrapper_tests BATCH ${ZFN_UNITY_TEST_BATCH_SIZE})
zfn_unity(robustness_sweep BATCH ${ZFN_UNITY_TEST_BATCH_SIZE})
