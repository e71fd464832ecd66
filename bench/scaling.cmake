# scaling_bench: many arms against one kavi-sim cell (CPU, latency, round
# trips and lost pushes against the number of arms), and the 1-kHz CAN-bus
# streaming loop. It runs the kavi-sim program and reads the push stamps with
# the simulator's own helper.
if(NOT TARGET kavisim)
  message(STATUS "kavisim not available: scaling_bench is not built")
  return()
endif()
add_executable(scaling_bench ${CMAKE_CURRENT_LIST_DIR}/scaling_bench.cpp)
target_link_libraries(scaling_bench PRIVATE rskavi_internal kavisim Threads::Threads)
add_dependencies(scaling_bench kavi-sim)
set_target_properties(scaling_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
