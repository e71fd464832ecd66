// RSKAVI_STDOUT=off sends everything the library would print to standard
// output to the trace log instead; without it the described lines stay.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "TempWorkDir.h"

namespace {

// Standard output of the probe run in dir with the given environment prefix.
std::string runProbe(const std::string& dir, const std::string& env) {
  const std::string command =
      "cd '" + dir + "' && " + env + " '" RSKAVI_STDOUT_PROBE "' 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(nullptr, pipe);
  if (pipe == nullptr)
    return out;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, n);
  EXPECT_EQ(0, pclose(pipe));
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LibraryStdout, OffSendsEveryLineToTheTraceLogInstead) {
  const std::string properties = readFile(RSKAVI_SOURCE_DIR "/config/tracelog.properties");
  ASSERT_FALSE(properties.empty());
  rskavi_test::TempWorkDir dir({{"config/tracelog.properties", properties}});

  const std::string quiet = runProbe(dir.path(), "RSKAVI_STDOUT=off");
  EXPECT_EQ("probe: start\nprobe: end\n", quiet);
  const std::string log = readFile(dir.path() + "/log/rskavi.log");
  for (const char* line : {"rootServiceRobotMoveControl called.cmd:0",
                           "robotServiceSetBoardIOStatus type : 5 name : U_DO_00 value : 1",
                           "safetyConfig1:0", "bs: wrong input 5 0 3"})
    EXPECT_NE(std::string::npos, log.find(line)) << line;

  // The default keeps the described output.
  const std::string loud = runProbe(dir.path(), "RSKAVI_STDOUT=");
  for (const char* line : {"probe debug line\n", "rootServiceRobotMoveControl called.cmd:0\n",
                           "robotServiceSetBoardIOStatus type : 5 name : U_DO_00 value : 1",
                           "safetyConfig1:0\n", "bs: wrong input 5 0 3"})
    EXPECT_NE(std::string::npos, loud.find(line)) << line;
}

}  // namespace
