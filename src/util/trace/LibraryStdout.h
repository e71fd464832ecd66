// Where the library's own standard-output lines go: the described printf
// lines of the facade and the motion service, debug-level trace text, the
// logging library's internal debugging and the path routines' diagnostics.
// By default they reach standard output as they always have. With the
// environment variable RSKAVI_STDOUT=off (read once, at the library's load)
// they go to the trace log instead, so that nothing of the library reaches the
// application's standard output.
#ifndef RSKAVI_LIBRARY_STDOUT_H
#define RSKAVI_LIBRARY_STDOUT_H

class LibraryStdout {
 public:
  // True when RSKAVI_STDOUT is "off" (any letter case).
  static bool isOff();
  // printf to standard output; when switched off, the text (without a
  // trailing line end) becomes one trace-log line at INFO.
  static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

#endif
