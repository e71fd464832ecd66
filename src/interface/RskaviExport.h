// The export mark of librskavi. The library is built with hidden visibility:
// only declarations marked RSKAVI_EXPORT (the facade, the flat functions, the
// trace-log writers and the kinematics routines offered to applications) are
// in its dynamic symbol table. RSKAVI_NO_EXPORT keeps a member of an exported
// class out of it. Usable from C and C++.
#ifndef RSKAVI_EXPORT_H
#define RSKAVI_EXPORT_H

#ifndef RSKAVI_EXPORT
#define RSKAVI_EXPORT __attribute__((visibility("default")))
#endif
#ifndef RSKAVI_NO_EXPORT
#define RSKAVI_NO_EXPORT __attribute__((visibility("hidden")))
#endif

#endif
