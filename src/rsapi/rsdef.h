/* Definitions shared by every declaration of the flat interface: linkage and
 * export of the rs_* functions, and the interface's own result codes (the
 * RobotErrorCode values of the facade pass through beside them). C and C++. */
#ifndef RSKAVI_RSDEF_H
#define RSKAVI_RSDEF_H

#ifdef __cplusplus
#define RS_EXTERN_C_BEGIN extern "C" {
#define RS_EXTERN_C_END }
#else
#define RS_EXTERN_C_BEGIN
#define RS_EXTERN_C_END
#endif

/* The library's export mark on every rs_* function: the library is built with
 * hidden visibility and exports only what carries it. RskaviExport.h (beside
 * the facade's header) defines the same mark; it is repeated here because a C
 * program may have only this folder on its include path. */
#ifndef RSKAVI_EXPORT
#define RSKAVI_EXPORT __attribute__((visibility("default")))
#endif
#define RSAPI_EXPORT RSKAVI_EXPORT

/* Result codes of the interface itself. */
#define RS_SUCC 0
#define RS_ERR_NO_FREE_CONTEXT 1001 /* 32 contexts are already live */
#define RS_ERR_NO_CONTEXT 1002      /* unknown handle, or a required pointer is null */
#define RS_ERR_OUT_OF_RANGE 1003    /* an argument outside the accepted range */

/* At most this many contexts are live at a time. */
#define RS_MAX_CONTEXTS 32

/* Limits of the range-checked arguments. */
#define RS_MAX_BLEND_RADIUS 0.05 /* [m], exclusive lower bound 0 */
#define RS_MIN_CIRCULAR_LOOP_TIMES 1
#define RS_MAX_CIRCULAR_LOOP_TIMES 1000
#define RS_MAX_OFFLINE_TRACK_WAYPOINTS 3000

#endif
