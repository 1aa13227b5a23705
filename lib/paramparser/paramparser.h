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
#include <string>
#include <vector>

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
// "VALUE". Ends the process with status 1 on a parse error (ParamParserReportFailure
// writes why), and with status 0 after printing the usage text when `help` was given.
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

// What ended a command-line parse before its last word.
enum paramfault_t {
  kParamParsed = 0,   // no fault: every word was used
  kParamNotAnOption,  // a word in option position does not begin with '-'
  kParamNoValue,      // the last word selects a valued parameter
  kParamAmbiguous,    // the key of a word matches two or more parameters
};

// The facts of a failed parse, in the words of the command line.
struct paramfailure_t {
  paramfault_t fault = kParamParsed;
  std::string word;  // the word at fault: the word without a dash, or the option word
                     // (dashes kept; for "-NAME=VALUE" its "-NAME" part)
  std::string key;   // kParamNoValue, kParamAmbiguous: the option word without its dashes
  std::vector<std::string> matches;  // kParamNoValue: the valued parameter's name;
                                     // kParamAmbiguous: every name the key begins, in
                                     // registration order
  std::string previous;        // the option word before the word at fault, as given;
                               // empty when the fault is at the first word
  std::string previous_name;   // the parameter that option word set; empty when it
                               // matched none and was skipped
  std::string previous_value;  // the value it took ("1" for a flag)
  bool previous_flag = false;  // that parameter is a flag
};

// Registers the parameters and parses the command line as ParamParserInitObserved
// does, but neither prints nor ends the process: returns true when every word was
// used, false at the first fault, with *failure filled in (the words after it are not
// read). `help` is left to the caller.
bool ParamParserParse(param_t **store, int argc, char **argv, char *specstring,
                      paramobserver_t observer, void *context, paramfailure_t *failure);

// Writes the message of a failed parse (the line that ParamParserInit prints before it
// ends the process), then a line "Reason: ..." that says what went wrong in terms of
// the words given: the stray word and the option before it, the names an ambiguous
// key begins, the option left without its value.
void ParamParserReportFailure(const paramfailure_t *failure, FILE *out);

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
