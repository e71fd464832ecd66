// Internal pieces shared by the source files of the flat interface: the
// context lookups and the checks every rs_* function starts with. None of it
// carries the export mark, so none of it is in the library's symbol table.
#ifndef RSKAVI_RSAPI_INTERNAL_H
#define RSKAVI_RSAPI_INTERNAL_H

#include <cstring>
#include <initializer_list>
#include <memory>

#include "ServiceInterface.h"
#include "rsapi.h"

namespace rsapi_internal {

// One live context: its facade and its user-coordinate plan (all zero: the
// base frame).
struct RsContext {
  ServiceInterface service;
  CustomUserCoord userPlan{};
};

// A call holds its context through one of these for as long as it runs: a
// destroy on another thread takes the context out of the table at once, but
// it is freed only when the last call holding it has returned.
typedef std::shared_ptr<RsContext> ContextRef;

// The oldest live context with this handle, or null. The table lock is held
// only for the lookup.
ContextRef findContext(RSHD rshd);

// Writes the WARN line of an unknown handle.
void warnNoContext(RSHD rshd);
// The handle check: the context, or null after the WARN line.
ContextRef checkedContext(RSHD rshd);
// False, after a WARN line naming the function, when any pointer is null.
bool pointersGiven(const char* function, RSHD rshd, std::initializer_list<const void*> pointers);

// The int a caller passed for an enumeration, read as the int it is: a C
// caller may pass any int there, and loading a value outside the enum's range
// as the enum is undefined behaviour.
template <typename Enum>
int rawEnum(const Enum& value) {
  static_assert(sizeof(Enum) == sizeof(int), "the interface's enumerations are int-sized");
  int raw;
  std::memcpy(&raw, &value, sizeof raw);
  return raw;
}

// False, after an ERROR line naming the function and the argument, when
// `value` lies outside lo..hi.
bool argumentInRange(const char* function, const char* argument, int value, int lo, int hi);
// The same for the two enumerations of a user frame: coordType 0..2 and
// methods 0..8.
bool frameInRange(const char* function, const CoordCalibrate& frame);

}  // namespace rsapi_internal

// Declares `prs` as the context's facade (the context held until the
// function returns), or returns 1002 for an unknown handle.
#define RS_SERVICE_OR_RETURN(prs, rshd)                                                 \
  const rsapi_internal::ContextRef prs##Context = rsapi_internal::checkedContext(rshd); \
  if (!prs##Context)                                                                    \
    return RS_ERR_NO_CONTEXT;                                                           \
  ServiceInterface* const prs = &prs##Context->service

// Returns 1002 with a WARN line when one of the pointer arguments is null.
#define RS_REQUIRE_POINTERS(rshd, ...)                               \
  if (!rsapi_internal::pointersGiven(__func__, rshd, {__VA_ARGS__})) \
  return RS_ERR_NO_CONTEXT

// Returns ErrCode_ParamError (10002) with an ERROR line when the enumeration
// argument `arg` lies outside lo..hi; checked before `arg` is used as the enum.
#define RS_REQUIRE_ENUM(arg, lo, hi)                                                          \
  if (!rsapi_internal::argumentInRange(__func__, #arg, rsapi_internal::rawEnum(arg), lo, hi)) \
  return kavi_robot_namespace::ErrCode_ParamError

// The same for a user frame given by pointer (already checked for null).
#define RS_REQUIRE_FRAME(frame)                          \
  if (!rsapi_internal::frameInRange(__func__, *(frame))) \
  return kavi_robot_namespace::ErrCode_ParamError

#endif
