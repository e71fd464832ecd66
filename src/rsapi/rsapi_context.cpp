// The flat interface's table of contexts: creation, numbering, lookup and
// destruction of handles, and login, logout and the login state.
//
// Locking: g_mutex guards the table and the handle counter only. It is held
// while a context is created (constructing a facade starts no thread) and
// while entries leave the table, never while a facade operation runs or a
// facade is destroyed: destroying one joins its receive thread, whose
// callbacks may call into this interface themselves.
#include <pthread.h>

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "RskaviTraceLog.h"
#include "rsapi_internal.h"

using namespace kavi_robot_logtrace;
using rsapi_internal::ContextRef;

namespace {

// One live context and its handle.
struct ROBOT_SERVICE_INSTANCE {
  RSHD rshd;
  ContextRef context;
};

// Live contexts in creation order; removal keeps the order of the rest.
typedef std::vector<ROBOT_SERVICE_INSTANCE> RSI_MAP;

// Never destroyed: contexts still open at exit are left to the process's
// end, instead of joining their threads among the static destructors.
RSI_MAP& g_rs_instance = *new RSI_MAP;
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
// The handle the next created context receives; wraps from 65535 to 0.
RSHD g_res = 0;

class TableLock {
 public:
  TableLock() { pthread_mutex_lock(&g_mutex); }
  ~TableLock() { pthread_mutex_unlock(&g_mutex); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

// Runs outside g_mutex. Closing the connection ends the waits of calls that
// still hold the context (a blocking move returns 10021); the last holder,
// this thread or one of those calls, frees it, which joins its receive thread.
void releaseContext(ContextRef context) {
  context->service.robotServiceLogout();
  context.reset();
}

}  // namespace

namespace rsapi_internal {

ContextRef findContext(RSHD rshd) {
  TableLock lock;
  for (const ROBOT_SERVICE_INSTANCE& entry : g_rs_instance) {
    if (entry.rshd == rshd)
      return entry.context;
  }
  return nullptr;
}

void warnNoContext(RSHD rshd) {
  W_WARN("robot service instance no found! by RSHD %u.", static_cast<unsigned>(rshd));
}

ContextRef checkedContext(RSHD rshd) {
  ContextRef context = findContext(rshd);
  if (!context)
    warnNoContext(rshd);
  return context;
}

bool pointersGiven(const char* function, RSHD rshd, std::initializer_list<const void*> pointers) {
  for (const void* p : pointers) {
    if (p == nullptr) {
      W_WARN("%s: null pointer argument, RSHD %u.", function, static_cast<unsigned>(rshd));
      return false;
    }
  }
  return true;
}

bool argumentInRange(const char* function, const char* argument, int value, int lo, int hi) {
  if (value >= lo && value <= hi)
    return true;
  W_ERROR("sdk log: %s: %s %d is out of range %d..%d.", function, argument, value, lo, hi);
  return false;
}

bool frameInRange(const char* function, const CoordCalibrate& frame) {
  return argumentInRange(function, "coordType", rawEnum(frame.coordType),
                         kavi_robot_namespace::BaseCoordinate,
                         kavi_robot_namespace::WorldCoordinate) &&
         argumentInRange(
             function, "methods", rawEnum(frame.methods),
             kavi_robot_namespace::Origin_AnyPointOnPositiveXAxis_AnyPointOnPositiveYAxis,
             kavi_robot_namespace::CoordTypeCount - 1);
}

}  // namespace rsapi_internal

using namespace rsapi_internal;

int rs_initialize(void) {
  return RS_SUCC;
}

int rs_uninitialize(void) {
  RSI_MAP removed;
  {
    TableLock lock;
    for (const ROBOT_SERVICE_INSTANCE& entry : g_rs_instance) {
      W_INFO("remove client, rshd=%u", static_cast<unsigned>(entry.rshd));
    }
    removed.swap(g_rs_instance);
  }
  for (ROBOT_SERVICE_INSTANCE& entry : removed)
    releaseContext(std::move(entry.context));
  return RS_SUCC;
}

int rs_create_context(RSHD* rshd) {
  if (rshd == nullptr) {
    W_WARN("rs_create_context: null pointer argument.");
    return RS_ERR_NO_CONTEXT;
  }
  TableLock lock;
  if (g_rs_instance.size() >= RS_MAX_CONTEXTS) {
    W_ERROR("create rshd failed, because not enough buffer");
    return RS_ERR_NO_FREE_CONTEXT;
  }
  ROBOT_SERVICE_INSTANCE entry{g_res, nullptr};
  try {
    entry.context = std::make_shared<RsContext>();
    g_rs_instance.push_back(entry);
  } catch (const std::bad_alloc&) {
    // Nothing throws across the interface; the counter is left as it was.
    W_ERROR("create rshd failed, out of memory");
    return kavi_robot_namespace::ErrCode_Failed;
  }
  ++g_res;  // uint16_t: 65535 wraps to 0
  *rshd = entry.rshd;
  return RS_SUCC;
}

int rs_destory_context(RSHD rshd) {
  ContextRef removed;
  {
    TableLock lock;
    for (auto it = g_rs_instance.begin(); it != g_rs_instance.end(); ++it) {
      if (it->rshd == rshd) {
        W_INFO("remove client, rshd=%u", static_cast<unsigned>(rshd));
        removed = std::move(it->context);
        g_rs_instance.erase(it);
        break;
      }
    }
    if (!removed) {
      W_WARN("RSHD %u no found!", static_cast<unsigned>(rshd));
      return RS_ERR_NO_CONTEXT;
    }
  }
  releaseContext(std::move(removed));
  return RS_SUCC;
}

int rs_login(RSHD rshd, const char* addr, int port) {
  W_INFO("rshd:%u---addr:%s---port:%d", static_cast<unsigned>(rshd),
         addr != nullptr ? addr : "(null)", port);
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, addr);
  return prs->robotServiceLogin(addr, port, "QEXOR7", "QEXOR7");
}

int rs_logout(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceLogout();
}

int rs_get_login_status(RSHD rshd, bool* status) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, status);
  prs->robotServiceGetConnectStatus(*status);
  return RS_SUCC;
}

int rs_set_auto_reconnect(RSHD rshd, bool enable, int max_backoff_ms) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetAutoReconnect(enable, max_backoff_ms);
}

int rs_get_link_stats(RSHD rshd, RobotLinkStats* stats) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, stats);
  return prs->robotServiceGetLinkStats(*stats);
}

int rs_start_wire_recording(RSHD rshd, const char* path) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, path);
  return prs->robotServiceStartWireRecording(path);
}

int rs_stop_wire_recording(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceStopWireRecording();
}
