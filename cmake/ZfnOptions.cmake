# Compile options shared by all of our own targets.

if(ZFN_SANITIZE)
  add_compile_options(-fsanitize=${ZFN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${ZFN_SANITIZE})
endif()

# Strict warnings on our code only (third-party headers come in as SYSTEM).
function(zfn_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Gather the sources below a folder (recursively), picking up new files on rebuild.
function(zfn_sources out dir)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.cc ${dir}/*.c)
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

find_package(Threads REQUIRED)
