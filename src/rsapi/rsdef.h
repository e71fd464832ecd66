/** @file rsdef.h
 * Definitions shared by every declaration of the flat interface: linkage and
 * export of the rs_* functions, and the interface's own result codes (the
 * RobotErrorCode values of the facade pass through beside them). C and C++. */
#ifndef RSKAVI_RSDEF_H
#define RSKAVI_RSDEF_H

#ifdef __cplusplus
/** Opens C linkage for the rs_* declarations (C++ only). */
#define RS_EXTERN_C_BEGIN extern "C" {
/** Closes RS_EXTERN_C_BEGIN. */
#define RS_EXTERN_C_END }
#else
#define RS_EXTERN_C_BEGIN
#define RS_EXTERN_C_END
#endif

/** The library's export mark on every rs_* function: the library is built with
 * hidden visibility and exports only what carries it. RskaviExport.h (beside
 * the facade's header) defines the same mark; it is repeated here because a C
 * program may have only this folder on its include path. */
#ifndef RSKAVI_EXPORT
#define RSKAVI_EXPORT __attribute__((visibility("default")))
#endif
/** Export mark of the rs_* functions: the same as RSKAVI_EXPORT. */
#define RSAPI_EXPORT RSKAVI_EXPORT

/* Result codes of the interface itself. */
/** Success. */
#define RS_SUCC 0
/** Returned by rs_create_context when the table is full. */
#define RS_ERR_NO_FREE_CONTEXT 1001 /* 32 contexts are already live */
/** Returned by every function that takes a handle or a pointer argument. */
#define RS_ERR_NO_CONTEXT 1002 /* unknown handle, or a required pointer is null */
/** Returned by the functions with a checked range (the limits below). */
#define RS_ERR_OUT_OF_RANGE 1003 /* an argument outside the accepted range */

/** At most this many contexts are live at a time. */
#define RS_MAX_CONTEXTS 32

/* Limits of the range-checked arguments. */
/** Largest blend radius of rs_set_blend_radius [m]; the radius must be > 0. */
#define RS_MAX_BLEND_RADIUS 0.05 /* [m], exclusive lower bound 0 */
/** Fewest loops of rs_set_circular_loop_times. */
#define RS_MIN_CIRCULAR_LOOP_TIMES 1
/** Most loops of rs_set_circular_loop_times. */
#define RS_MAX_CIRCULAR_LOOP_TIMES 1000
/** Most waypoints of one rs_append_offline_track_waypoint call. */
#define RS_MAX_OFFLINE_TRACK_WAYPOINTS 3000

#endif
