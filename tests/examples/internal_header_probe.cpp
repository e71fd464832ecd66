// Must not compile: an internal header is out of reach of a program that links
// rskavi::rskavi alone (the test example_internal_header_refused expects the
// build of this file to fail).
#include "RobotControlServices.h"

int main() {
  return 0;
}
