// Diagnostic text of the path and interpolation routines. It goes to standard
// output unless the program that links these routines installs a sink of its
// own (librskavi does when its standard output is switched off).
#ifndef DAX_ALG_OUTPUT_H
#define DAX_ALG_OUTPUT_H

// Receives one finished piece of text, as the routine would have printed it.
typedef void (*dax_alg_output_sink)(const char* text);

// Installs sink for every later message; a null sink restores standard output.
void dax_alg_set_output_sink(dax_alg_output_sink sink);

// printf-style: formats at most 1023 characters and hands them to the sink.
void dax_alg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
