/// @file RskaviTraceLog.h
/// The trace-log writers of librskavi, for programs that want their messages in
/// the library's own log (the Python module writes through them). Where the
/// lines go is decided by "./config/tracelog.properties", read at the first
/// message.
#ifndef RSKAVI_TRACE_LOG_H
#define RSKAVI_TRACE_LOG_H

#include <string>

#include "RskaviExport.h"

namespace kavi_robot_logtrace {

// printf-style writers, one per level, callable from any thread. Each formats
// at most 2047 characters and hands the text to the trace log; none reports
// failure.

/// Writes one INFO line to the trace log (printf-style, at most 2047 characters).
RSKAVI_EXPORT void W_INFO(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes the text to standard output; to the trace log at DEBUG when
/// RSKAVI_STDOUT=off keeps the library off standard output.
RSKAVI_EXPORT void W_DEBUG(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes one WARN line to the trace log.
RSKAVI_EXPORT void W_WARN(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes one ERROR line to the trace log.
RSKAVI_EXPORT void W_ERROR(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes one FATAL line to the trace log.
RSKAVI_EXPORT void W_FATAL(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kavi_robot_logtrace

/// Current local wall-clock time as text with milliseconds
/// ("2019-03-07 09:05:02.047"); any thread.
RSKAVI_EXPORT std::string sysUsecTime();

#endif
