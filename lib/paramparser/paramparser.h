// Parameter store: named text parameters filled from a specification string and a
// getopt-like command line (unique prefixes, one or more leading dashes, flags).
//
// The store is a uthash hash table keyed by name whose entries also form a list in
// registration order. The handle is a pointer to the first entry, null while the
// store is empty; every operation takes the handle's address.
//
// The program that links this unit provides Usage(): the store prints the usage text
// on `help` and when a mandatory parameter is missing.
#ifndef OVSIFT_PARAMPARSER_H
#define OVSIFT_PARAMPARSER_H

#include <cstdint>
#include <cstdio>

#include "general/system.h"

// The table of parameters ends the process through the common out-of-memory exit.
#define uthash_fatal(msg) OutOfMemory("the parameter table")
#include <uthash.h>

struct param_t {
  char *name;   // lookup key, owned copy; compared exactly
  char *value;  // owned copy, or null while the parameter is undefined
  char type;    // '_' for a flag, any other letter for a valued parameter
  UT_hash_handle hh;
};

// Provided by the program: writes its usage text on standard error.
void Usage(void);

// Registers every parameter of `specstring` (split in place at blanks; "name=t" is a
// valued parameter of type t, a bare "name" a flag), then parses argv[1..argc-1].
// A word "-NAME=VALUE" in option position is read as the two words "-NAME" and
// "VALUE". Ends the process with status 1 on a parse error, and with status 0 after
// printing the usage text when `help` was given.
void ParamParserInit(param_t **store, int argc, char **argv, char *specstring);

// What the command-line parse reports, word by word, to an observer.
enum paramevent_t {
  kParamSkipped,  // a word in option position matched no parameter and was skipped
  kParamSet,      // a word selected one parameter, which is about to take a value
};

// Observer of the command-line parse. `word` is the option word as given, dashes
// kept (for "-NAME=VALUE" its "-NAME" part). For kParamSkipped, `param` and `value`
// are null. For kParamSet, `param` is the selected parameter, still holding its
// previous value (null the first time), and `value` the text it is about to take
// ("1" for a flag).
typedef void (*paramobserver_t)(void *context, paramevent_t event, const char *word,
                                const param_t *param, const char *value);

// ParamParserInit, calling `observer` (when not null) with `context` for every word
// in option position that is skipped or sets a parameter.
void ParamParserInitObserved(param_t **store, int argc, char **argv, char *specstring,
                             paramobserver_t observer, void *context);

// Replaces the value of a registered parameter (a value is then required), or
// appends a new flag-typed parameter with `value` (which may be null).
void ParamParserSet(param_t **store, const char *name, const char *value);

// Sets the type letter of a registered parameter; complains and returns otherwise.
void ParamParserSetType(param_t **store, const char *name, char type);

// The value text (owned by the store), or null when the parameter is unknown or
// undefined.
char *ParamParserGet(param_t **store, const char *name);

// 1 when the parameter is registered and has a value, else 0.
int ParamParserIsDefined(param_t **store, const char *name);

// ParamParserSet unless the parameter already has a value.
void ParamParserSetUnlessDefined(param_t **store, const char *name, const char *value);

// Returns when the parameter has a value; otherwise prints "Mandatory parameter
// undefined", the usage text, and ends the process with status 1.
void ParamParserAssertDefined(param_t **store, const char *name);

// As ParamParserAssertDefined, then the value must name a file that can be opened
// for reading; otherwise prints "File must exist" and ends with status 1.
void ParamParserAssertFileExists(param_t **store, const char *name);

// Echoes the command line ("%s " per word, then a newline) and, when `version` is
// not null, "Revision: %s\n".
void ParamParserPrintCli(param_t **store, int argc, char **argv, FILE *out, const char *version);

// Formats `value` with "%ld" / "%lf" into `buf`, which must hold the text; returns buf.
char *itoa(int64_t value, char *buf);
char *ftoa(double value, char *buf);

#endif
