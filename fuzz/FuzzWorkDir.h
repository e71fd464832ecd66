// Working folder of a fuzz target: the library reads "./config/..." relative
// to the working directory, so every target runs inside a folder holding the
// shipped error-info file and a trace-log configuration that writes nothing
// (a fuzzer would otherwise fill the disk with the log lines of bad input).
#ifndef RSKAVI_FUZZ_WORK_DIR_H
#define RSKAVI_FUZZ_WORK_DIR_H

namespace rskavi_fuzz {

// Creates the folder (RSKAVI_FUZZ_WORKDIR when set, else a fresh one under
// /tmp that is removed at exit), fills its config/ and makes it the working
// directory. Aborts when that fails: no input can be judged without it.
void enterFuzzWorkDir();

}  // namespace rskavi_fuzz

#endif
