# Compile options shared by all of our own targets.

if(ZFN_SANITIZE)
  add_compile_options(-fsanitize=${ZFN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${ZFN_SANITIZE})
endif()

# Warnings on our code only (third-party headers come in as SYSTEM). They stay
# warnings unless ZFN_WERROR is ON, which scripts/test (CI) sets: a compiler
# that warns differently must not break anyone else's build.
option(ZFN_WERROR "Treat warnings in our code as errors (CI sets this)" OFF)
set(ZFN_WARNING_OPTIONS -Wall -Wextra)
if(ZFN_WERROR)
  list(APPEND ZFN_WARNING_OPTIONS -Werror)
  # In optimised builds GCC's flow-based warnings raise known false alarms
  # inside library headers (libstdc++'s string and vector code inlined into
  # ours): GCC 12 at -O2/-O3, and at -O1 with the sanitizers. There they stay
  # warnings, still shown, but do not stop the build. Debug builds (-O0) keep
  # them as errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(w restrict array-bounds stringop-overflow maybe-uninitialized)
      list(APPEND ZFN_WARNING_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-Wno-error=${w}>")
    endforeach()
  endif()
endif()
function(zfn_strict target)
  target_compile_options(${target} PRIVATE ${ZFN_WARNING_OPTIONS})
endfunction()

# Gather the sources below a folder (recursively), picking up new files on rebuild.
function(zfn_sources out dir)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.cc ${dir}/*.c)
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

find_package(Threads REQUIRED)
