# pycall_bench: the bare C cost of a cheap flat-interface call on a logged-in
# context (the embedded simulator); bench/pycall_bench.py sets it beside the
# same call through the Python module and through ctypes.
if(NOT TARGET kavisim)
  message(STATUS "kavisim not available: pycall_bench is not built")
  return()
endif()
add_executable(pycall_bench ${CMAKE_CURRENT_LIST_DIR}/pycall_bench.cpp)
target_link_libraries(pycall_bench PRIVATE rskavi_internal kavisim benchmark::benchmark Threads::Threads)
set_target_properties(pycall_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
