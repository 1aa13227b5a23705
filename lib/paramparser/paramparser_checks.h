// Further operations of the parameter store: releasing and printing it, directory
// and integer assertions, and file lists built from a parameter's value taken as a
// file-name pattern.
//
// A file list is a caller-owned array of PARAMPARSER_LOF_SLOTS text slots; a slot is
// null or holds a name the list owns. A filled list holds its names in the first
// slots followed by one null slot, so at most PARAMPARSER_LOF_SLOTS - 1 names.
#ifndef OVSIFT_PARAMPARSER_CHECKS_H
#define OVSIFT_PARAMPARSER_CHECKS_H

#include <cstdio>

#include "paramparser/paramparser.h"

enum { PARAMPARSER_LOF_SLOTS = 1000 };

// Releases every parameter in registration order (name, value, entry) and the
// table; *store becomes null. An empty store is left as it is.
void ParamParserDelete(param_t **store);

// Writes the store to `out`: a "=========== Parameters ============" line, one
// "name=value type=t" line per parameter in registration order (the value printed as
// "(null)" when undefined), and a closing line of '='.
void ParamParserDump(param_t *store, FILE *out);

// Returns when the parameter's value names a directory that can be opened. An
// undefined parameter fails as in ParamParserAssertDefined; otherwise prints
// "Directory must exist : <name> = <value>" and ends the process with status 1.
void ParamParserAssertDirExists(param_t **store, const char *name);

// Returns when the parameter's value is the canonical decimal form of a 32-bit
// signed integer (an optional '-', no '+', no leading zero, no blank, nothing after
// the digits). An undefined parameter fails as in ParamParserAssertDefined;
// otherwise prints "Integer expected for parameter : <name> = <value>", the usage
// text, and ends the process with status 1.
void ParamParserAssertInteger(param_t **store, const char *name);

// Sets all slots of `lof` to null without releasing anything: for a list whose
// slots hold no valid names yet.
void ParamParserInitLof(char **lof);

// Releases the name of every filled slot of `lof` and empties the slot. The store
// is not used.
void ParamParserDeleteListOfFiles(param_t **store, char **lof);

// Fills `lof` with the names that the parameter's value names as a file-name pattern
// (see ListFiles in general/system.h: wildcards expanded without a shell, a matching
// directory contributes its entries) and returns their number.
// An undefined or empty value empties the first slot (without releasing it: the
// list may not be set up yet), leaves the others as they are and returns 0. Otherwise every slot must be null or hold a name of the list: they
// are all released before the new names are stored.
// Ends the process with status 1 when the pattern names nothing ("Fatal error: no
// file found") or more names than the list holds.
int ParamParserGetListOfFiles(param_t **store, const char *name, char **lof);

#endif
