# The three stand-in kernel libraries (libQZVYOQ, libQZVBAS,
# libzdbtdzxsqltestobj) in <build>/kernels, for the planning wrapper's tests,
# examples and benchmarks (the real kernel is not part of the project).
# Included by tests/planning_wrapper and bench/planning_wrapper; defines the
# targets once and sets ZAMOXI_KERNEL_DIR and ZAMOXI_KERNELS.
set(ZAMOXI_KERNEL_DIR ${CMAKE_BINARY_DIR}/kernels)
set(ZAMOXI_KERNELS standin_QZVYOQ standin_QZVBAS standin_zdbtdzxsqltestobj)
if(NOT TARGET standin_QZVYOQ)
  foreach(kernel QZVYOQ:StandInPlanning QZVBAS:StandInBasis zdbtdzxsqltestobj:StandInTest)
    string(REPLACE ":" ";" parts ${kernel})
    list(GET parts 0 libname)
    list(GET parts 1 source)
    add_library(standin_${libname} SHARED ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp)
    set_target_properties(standin_${libname} PROPERTIES OUTPUT_NAME ${libname} LIBRARY_OUTPUT_DIRECTORY
                                                        ${ZAMOXI_KERNEL_DIR} CXX_VISIBILITY_PRESET hidden)
    target_include_directories(standin_${libname} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(standin_${libname} PRIVATE zfnzamoxi_kernel_api zfnhost)
    zfn_strict(standin_${libname})
  endforeach()
endif()
