# Example programs. Each links rskavi::rskavi only, which carries the public
# headers alone, so an example that includes an internal header fails to build.
function(rskavi_example name)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE rskavi::rskavi)
endfunction()

rskavi_example(kavi_demo)
# Offline track (fill, play, wait) and conveyor tracking.
rskavi_example(offline_track)
rskavi_example(conveyor_tracking)

# Lists the board IO catalogue with values and toggles one user output.
rskavi_example(io_example)

# trajectory_samples: the quintic B-spline routines of the kinematics library,
# which librskavi exports; they have no public header, so this one example
# takes the kinematics library's pure-math headers (no protobuf, no logging).
# examples/trajectory_plot.py plots its output.
rskavi_example(trajectory_samples)
target_include_directories(trajectory_samples PRIVATE ${PROJECT_SOURCE_DIR}/src/kinematics)

# Local kinematics after a login: FK, IK, orientation conversions, a tool offset.
rskavi_example(kinematics_example)
# Tool kinematics and dynamics, tool power and a tool digital output.
rskavi_example(tool_example)
