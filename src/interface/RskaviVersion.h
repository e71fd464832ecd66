/// @file RskaviVersion.h
/// Version of the library an application runs against.
#ifndef RSKAVI_VERSION_H
#define RSKAVI_VERSION_H

#include "RskaviExport.h"

extern "C" {
/// The library version as "MAJOR.MINOR.PATCH"; the text is static. Any thread.
RSKAVI_EXPORT const char* rskavi_version();
}

#endif
