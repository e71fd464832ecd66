// Uses the installed facade: checks the library's version against the one
// the package was built as, and creates and destroys a facade (no controller).
#include <cstdio>
#include <cstring>

#include <rskavi/RobotErrorCode.h>
#include <rskavi/RskaviVersion.h>
#include <rskavi/ServiceInterface.h>

int main(int argc, char** argv) {
  const char* expected = argc > 1 ? argv[1] : nullptr;
  if (expected != nullptr && std::strcmp(rskavi_version(), expected) != 0) {
    std::fprintf(stderr, "version %s, expected %s\n", rskavi_version(), expected);
    return 1;
  }
  {
    ServiceInterface robot;
    kavi_robot_namespace::Pos p;
    ServiceInterface::initPosDataType(p);
    if (p.x != 0.0 || p.y != 0.0 || p.z != 0.0)
      return 1;
  }
  std::printf("consumer: rskavi %s, result code %d for success\n", rskavi_version(),
              kavi_robot_namespace::ErrnoSucc);
  return 0;
}
