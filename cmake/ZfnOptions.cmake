# Compile options shared by all of our own targets.

if(ZFN_SANITIZE)
  add_compile_options(-fsanitize=${ZFN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${ZFN_SANITIZE})
  # AddressSanitizer's checks as calls into its run-time library instead of
  # inline code at every memory access: the same checks and the same reports,
  # but far less code for GCC to optimise (about a third less compile time
  # for the library's units); GCC does this by itself in very large
  # functions. A target's precompiled header is built with it too, which it
  # needs: a header built without it switches it off in the units that use it.
  #
  # Global variables get no redzones (asan-globals=0). GCC gives every check
  # site of UBSan a record among the globals, and ASan gave each record a
  # redzone and a descriptor of its own: the sanitized libzfnkib carried
  # 122 MB of writable data and 4.4 million relocations, which every process
  # that loaded it relocated (half of a zfncall start) and every leak check
  # scanned; without them 28 MB, and ctest on two cores took 1,164 s where it
  # took 1,426 s. ASan keeps its heap, stack and use-after-free checks, and an
  # index past a global array of known length is still UBSan's (bounds);
  # what goes is the redzone past a global reached through a pointer.
  #
  # UBSan without its null and alignment checks where ASan runs beside it.
  # An access through a null pointer faults, and ASan reports the fault with
  # its stack; an unaligned access is read correctly by x86-64 (an aligned
  # vector load that is not faults, and is reported the same way). Both
  # checks sit at every pointer access, each with a record among the globals:
  # three quarters of the sanitized libzfnkib's writable data (28 MB, scanned
  # by the leak check of every process and of every call of a zfncall batch),
  # a quarter of its code, and a sixth of its compile time; without them a
  # batch call took a fifth less time. UBSan keeps its checks of values
  # (overflow, shifts, bounds, conversions, enums, dynamic types).
  if(ZFN_SANITIZE MATCHES "undefined" AND ZFN_SANITIZE MATCHES "address")
    add_compile_options(-fno-sanitize=null,alignment)
  endif()
  if(ZFN_SANITIZE MATCHES "address")
    add_compile_options("$<$<OR:$<COMPILE_LANG_AND_ID:C,GNU>,$<COMPILE_LANG_AND_ID:CXX,GNU>>:--param=asan-instrumentation-with-call-threshold=0>")
    add_compile_options("$<$<OR:$<COMPILE_LANG_AND_ID:C,GNU>,$<COMPILE_LANG_AND_ID:CXX,GNU>>:--param=asan-globals=0>")
  endif()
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
  # ours): GCC 12 at -O2/-O3, and at -O1/-Og with the sanitizers. There they stay
  # warnings, still shown, but do not stop the build. Debug builds (-O0) keep
  # them as errors. free-nonheap-object is one of them: which functions GCC
  # inlines, and so whether it raises the alarm, changes with the files that
  # share a unity batch.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(w restrict array-bounds stringop-overflow maybe-uninitialized free-nonheap-object)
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

# Build paths for the test sources that use them: zfn_source_paths(<target>
# NAME VALUE [NAME VALUE ...]) defines NAME=VALUE for exactly the sources of
# <target> that mention NAME. Sources without a path compile the same in
# every clone (ccache hits across folders), and a new test that uses one of
# the names gets it without a list to keep.
function(zfn_source_paths target)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_args ${ARGN})
  list(LENGTH _args _n)
  foreach(src IN LISTS _srcs)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${_dir}/${src}")
    endif()
    file(READ "${src}" _text)
    set(i 0)
    while(i LESS _n)
      list(GET _args ${i} _name)
      math(EXPR j "${i} + 1")
      list(GET _args ${j} _value)
      string(FIND "${_text}" "${_name}" _at)
      if(NOT _at EQUAL -1)
        set_property(SOURCE "${src}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
                     "${_name}=\"${_value}\"")
      endif()
      math(EXPR i "${i} + 2")
    endwhile()
  endforeach()
endfunction()
