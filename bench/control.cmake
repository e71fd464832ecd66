# control_bench: request round trips of the control service against the
# embedded simulator on loopback, next to a raw-socket echo of the same frames
# in the same process, with both sides on one CPU and on two.
if(NOT TARGET kavisim)
  message(STATUS "kavisim not available: control_bench is not built")
  return()
endif()
# The raw echo frames with the tests' frame builder (compiled in: the test
# kit's library may not be configured).
add_executable(control_bench ${CMAKE_CURRENT_LIST_DIR}/control_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/FrameCodec.cpp)
target_include_directories(control_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(control_bench PRIVATE rskavi_internal kavisim benchmark::benchmark Threads::Threads)
set_target_properties(control_bench PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
