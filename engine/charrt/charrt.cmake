# Build-time parts of the 16-bit character runtime (included by engine/CMakeLists.txt
# after z3rk_obj is defined):
# - the EBCDIC tables of the single-byte converters, from data/cp500.tsv;
# - the Unicode 3.1 character classes and case mappings of the U16 class
#   functions, from Python's Unicode 3.2 database and the DerivedAge.txt of
#   Debian's unicode-data (scripts/install-deps);
# - the ICU release the runtime loads at run time (ZFN_ICU_MAJOR): library
#   names, symbol suffix and the compiled-with text, in QzvIcuBuild.h.
set(CHARRT_DATA ${CMAKE_CURRENT_SOURCE_DIR}/charrt/data)
set(CHARRT_GEN ${Z3RK_GEN_DIR}/charrt)

add_custom_command(
  OUTPUT ${CHARRT_GEN}/QzvCp500Tables.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CHARRT_GEN}
  COMMAND Python3::Interpreter ${CHARRT_DATA}/gen_cp500.py ${CHARRT_DATA}/cp500.tsv ${CHARRT_GEN}/QzvCp500Tables.cpp
  DEPENDS ${CHARRT_DATA}/gen_cp500.py ${CHARRT_DATA}/cp500.tsv
  COMMENT "Generating the EBCDIC tables of the character runtime"
  VERBATIM)

set(ZFN_UNICODE_DATA_DIR "/usr/share/unicode" CACHE PATH "Directory of the Unicode Character Database files (DerivedAge.txt, UnicodeData.txt)")
foreach(f DerivedAge.txt UnicodeData.txt)
  if(NOT EXISTS ${ZFN_UNICODE_DATA_DIR}/${f})
    message(FATAL_ERROR "The character runtime's Unicode 3.1 classes are generated from ${ZFN_UNICODE_DATA_DIR}/${f}, "
                        "which is missing: install Debian's unicode-data (scripts/install-deps) or set ZFN_UNICODE_DATA_DIR.")
  endif()
endforeach()
add_custom_command(
  OUTPUT ${CHARRT_GEN}/QzvUnicode31Tables.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CHARRT_GEN}
  COMMAND Python3::Interpreter ${CHARRT_DATA}/gen_unicode31.py ${ZFN_UNICODE_DATA_DIR}/DerivedAge.txt
          ${ZFN_UNICODE_DATA_DIR}/UnicodeData.txt ${CHARRT_DATA}/unicode31_changes.tsv ${CHARRT_GEN}/QzvUnicode31Tables.cpp
  DEPENDS ${CHARRT_DATA}/gen_unicode31.py ${CHARRT_DATA}/unicode31_changes.tsv ${ZFN_UNICODE_DATA_DIR}/DerivedAge.txt
          ${ZFN_UNICODE_DATA_DIR}/UnicodeData.txt
  COMMENT "Generating the Unicode 3.1 character classes of the character runtime"
  VERBATIM)

# The ICU release loaded at run time: its major number N gives the library
# names (libicuuc.so.N, ...) and the symbol suffix _N. Default: the installed
# release (72 on Debian 12).
set(_zfn_icu_found "")
file(GLOB _zfn_icu_libs /usr/lib/*/libicuuc.so.[0-9]* /usr/lib/libicuuc.so.[0-9]* /usr/lib64/libicuuc.so.[0-9]*)
foreach(l IN LISTS _zfn_icu_libs)
  if(l MATCHES "libicuuc\\.so\\.([0-9]+)\\.([0-9]+)$")
    set(_zfn_icu_found "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
    set(_zfn_icu_found_major "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(_zfn_icu_found)
  set(_zfn_icu_default ${_zfn_icu_found_major})
else()
  set(_zfn_icu_default 72)
endif()
set(ZFN_ICU_MAJOR ${_zfn_icu_default} CACHE STRING "Major release of the ICU libraries the character runtime opens at run time")
if(NOT ZFN_ICU_MAJOR MATCHES "^[0-9]+$")
  message(FATAL_ERROR "ZFN_ICU_MAJOR must be a release number such as 72, not '${ZFN_ICU_MAJOR}'")
endif()
if(_zfn_icu_found AND _zfn_icu_found_major STREQUAL ZFN_ICU_MAJOR)
  set(ZFN_ICU_VERSION_TEXT ${_zfn_icu_found})
else()
  set(ZFN_ICU_VERSION_TEXT ${ZFN_ICU_MAJOR})
endif()
message(STATUS "Character runtime: ICU ${ZFN_ICU_VERSION_TEXT} (libicuuc.so.${ZFN_ICU_MAJOR}, symbols _${ZFN_ICU_MAJOR}), opened at run time")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/charrt/QzvIcuBuild.h.in ${Z3RK_GEN_DIR}/QzvIcuBuild.h @ONLY)

# The version stamp carries the build date and time: its unit compiles on its own.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/charrt/QzvVersionU16.cpp TARGET_DIRECTORY z3rk_obj
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

add_custom_target(charrt_generated DEPENDS ${CHARRT_GEN}/QzvCp500Tables.cpp ${CHARRT_GEN}/QzvUnicode31Tables.cpp)
target_sources(z3rk_obj PRIVATE ${CHARRT_GEN}/QzvCp500Tables.cpp ${CHARRT_GEN}/QzvUnicode31Tables.cpp)
add_dependencies(z3rk_obj charrt_generated)
