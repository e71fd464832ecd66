# Example programs; each uses only the public headers (src/interface) and librskavi.
add_executable(kavi_demo ${CMAKE_CURRENT_LIST_DIR}/kavi_demo.cpp)
target_include_directories(kavi_demo PRIVATE ${PROJECT_SOURCE_DIR}/src/interface)
# Link the shared object by its file, not the target, so none of the library's
# internal include directories reach the example.
add_dependencies(kavi_demo rskavi)
target_link_libraries(kavi_demo PRIVATE $<TARGET_FILE:rskavi> Threads::Threads)

# Offline track (fill, play, wait) and conveyor tracking, same rules.
foreach(example offline_track conveyor_tracking)
  add_executable(${example} ${CMAKE_CURRENT_LIST_DIR}/${example}.cpp)
  target_include_directories(${example} PRIVATE ${PROJECT_SOURCE_DIR}/src/interface)
  add_dependencies(${example} rskavi)
  target_link_libraries(${example} PRIVATE $<TARGET_FILE:rskavi> Threads::Threads)
endforeach()

# Lists the board IO catalogue with values and toggles one user output.
add_executable(io_example ${CMAKE_CURRENT_LIST_DIR}/io_example.cpp)
target_include_directories(io_example PRIVATE ${PROJECT_SOURCE_DIR}/src/interface)
add_dependencies(io_example rskavi)
target_link_libraries(io_example PRIVATE $<TARGET_FILE:rskavi> Threads::Threads)

# trajectory_samples: the quintic B-spline routines of the kinematics library;
# it includes the library's pure-math headers (no protobuf, no logging), which
# are its interface to those routines. examples/trajectory_plot.py plots its output.
add_executable(trajectory_samples ${CMAKE_CURRENT_LIST_DIR}/trajectory_samples.cpp)
target_include_directories(trajectory_samples PRIVATE ${PROJECT_SOURCE_DIR}/src/kinematics)
add_dependencies(trajectory_samples rskavi)
target_link_libraries(trajectory_samples PRIVATE $<TARGET_FILE:rskavi>)
