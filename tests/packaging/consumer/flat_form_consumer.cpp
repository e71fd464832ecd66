// Code that reaches the headers by their bare names (the include folder
// rskavi/ on its path) keeps building: the facade and the flat interface.
#include <cstdio>

#include "ServiceInterface.h"
#include "rsapi.h"

int main() {
  kavi_robot_namespace::Ori ori;
  ServiceInterface::initOriDataType(ori);
  if (ori.w != 1.0 || rs_initialize() != RS_SUCC)
    return 1;
  std::printf("flat_form_consumer: bare header names build\n");
  return 0;
}
