// Every facade method reaches a service through ServiceAccess, which holds the
// call guard the destructor waits for. The service fields may be named only in
// the constructor, the destructor and ServiceAccess itself; a method that
// reached a service directly could use it after the destructor freed it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fieldUsesOutsideTheirPlaces(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  const std::regex field(R"(\bm_robot(BaseService|IoService|MoveService|ConveyorTrack)\b)");
  // A definition starts in the first column: "int ServiceInterface::name(",
  // "ServiceInterface::ServiceInterface(", "RobotIoService& ServiceInterface::...".
  const std::regex definition(R"(^(?!\s|//|#)(?:.*[\s*&])?ServiceInterface::([~\w:]+)\()");
  const std::regex allowed(R"(^(ServiceInterface|~ServiceInterface|ServiceAccess::.*)$)");
  std::vector<std::string> found;
  std::string line, function;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch m;
    if (std::regex_search(line, m, definition))
      function = m[1];
    if (line.compare(0, 2, "//") != 0 && std::regex_search(line, field) &&
        !std::regex_match(function, allowed))
      found.push_back(path + ":" + std::to_string(number) + " in " + function + ": " + line);
  }
  return found;
}

TEST(FacadeServiceAccess, MethodsReachServicesOnlyThroughTheGuardedAccessor) {
  for (const char* file : {"ServiceInterface.cpp", "ServiceInterfaceComposite.cpp"}) {
    for (const std::string& use :
         fieldUsesOutsideTheirPlaces(std::string(RSKAVI_SOURCE_DIR "/src/interface/") + file))
      ADD_FAILURE() << "service field used without ServiceAccess: " << use;
  }
}

}  // namespace
