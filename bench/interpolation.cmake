# interpolation_bench: the quintic B-spline trajectory routine for 10, 100 and
# 1,000 waypoints, and its banded solve against a dense LU solve of the same
# system with Eigen. Built only when Eigen3 is found too.
find_package(Eigen3 QUIET NO_MODULE)
if(NOT TARGET Eigen3::Eigen)
  message(STATUS "Eigen3 not found: interpolation_bench is not built")
  return()
endif()
add_executable(interpolation_bench ${CMAKE_CURRENT_LIST_DIR}/interpolation_bench.cpp)
target_link_libraries(interpolation_bench PRIVATE rskavi_internal Eigen3::Eigen benchmark::benchmark)
set_target_properties(interpolation_bench PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
