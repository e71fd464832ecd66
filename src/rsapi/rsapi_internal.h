// Internal pieces shared by the source files of the flat interface: the
// context lookups and the checks every rs_* function starts with. Hidden from
// the library's dynamic symbol table.
#ifndef RSKAVI_RSAPI_INTERNAL_H
#define RSKAVI_RSAPI_INTERNAL_H

#include <initializer_list>

#include "ServiceInterface.h"
#include "rsapi.h"

#define RSAPI_HIDDEN __attribute__((visibility("hidden")))

namespace rsapi_internal {

// The facade of the oldest live context with this handle, or null. The table
// lock is held only for the lookup.
RSAPI_HIDDEN ServiceInterface* get_robot_service(RSHD rshd);
// The user-coordinate plan of that context, or null.
RSAPI_HIDDEN CustomUserCoord* get_robot_user_plan(RSHD rshd);

// Writes the WARN line of an unknown handle.
RSAPI_HIDDEN void warnNoContext(RSHD rshd);
// The handle check: the facade, or null after the WARN line.
RSAPI_HIDDEN ServiceInterface* checkedService(RSHD rshd);
// False, after a WARN line naming the function, when any pointer is null.
RSAPI_HIDDEN bool pointersGiven(const char* function,
                                RSHD rshd,
                                std::initializer_list<const void*> pointers);

}  // namespace rsapi_internal

// Declares `prs` as the context's facade, or returns 1002 for an unknown handle.
#define RS_SERVICE_OR_RETURN(prs, rshd)                         \
  ServiceInterface* prs = rsapi_internal::checkedService(rshd); \
  if (prs == nullptr)                                           \
  return RS_ERR_NO_CONTEXT

// Returns 1002 with a WARN line when one of the pointer arguments is null.
#define RS_REQUIRE_POINTERS(rshd, ...)                               \
  if (!rsapi_internal::pointersGiven(__func__, rshd, {__VA_ARGS__})) \
  return RS_ERR_NO_CONTEXT

#endif
