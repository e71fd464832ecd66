/*
 * Hands applications the library version text through a C-linkage function.
 */
#include "RskaviVersion.h"

extern "C" const char* rskavi_version() {
  return RSKAVI_VERSION_STRING;
}
