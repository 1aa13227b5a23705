// The command line of ovsift: one table of options (name, kind, default, range,
// where the typed value goes) from which the parameter store is registered, the
// defaults are filled in, the values are checked and converted, and the usage text
// takes its default values. The stages never see the store: they read settings_t.
#ifndef OVSIFT_SETTINGS_H
#define OVSIFT_SETTINGS_H

#include <cstddef>
#include <string>

#include "paramparser/paramparser.h"

// The settings of one run, typed. Texts point into the parameter store, which is
// kept to the end of the process; a text is null when its option was not given.
struct settings_t {
  param_t *store;               // the parameter store (command line, then defaults)
  const char *src;              // FASTA file of the reads
  const char *ovlin;            // overlap file read by the run
  const char *ovlout;           // prefix of every output name
  const char *specificregions;  // anchor-region file, or null
  const char *genomesize;       // expected genome size as given (e.g. "120M"), or null
  int ncpus;                    // threads for the reading passes, >= 1 (not capped here)
  bool oversubscribe;           // run the ncpus threads even beyond the usable processors
  int minwing;                  // minimum wing length, bases, >= 0
  int minovl;                   // minimum overlap length, bases, >= 0
  int minseqlen;                // minimum read length, bases, >= 0
  int spemode;                  // anchor rule: 2 both reads touch a region, 1 either
  float minpci;                 // minimum identity, percent, 0..100
  float deltapci;               // allowed identity gap to the best overlap of a read end, percent, 0..100
  float slicex;                 // expected coverage of one slice of the anchor computation
  bool dump_wings;              // write the dump after the wing check
  bool dump_postspe;            // write the dump after loading (with specificregions only)
  bool only_rbh;                // reciprocity-only branch
  bool dump_nocont;             // write the dump after contained-read removal
  bool version;                 // print the version and stop
  const char *report;           // file of the run report (JSON), or null
  const char *explain;          // reads to follow through the run ("ID[,ID...]"), or null
};

// How an option's value is checked and converted.
enum optkind_t {
  kOptFlag,     // no value; the bool field is true when the option is given
  kOptText,     // any text, kept as given
  kOptIgnored,  // takes a value that nothing reads
  kOptInteger,  // optional sign, decimal digits, optionally a point and zeros only
                // ("3000.000000"); within [lo, hi]; read into an int
  kOptPercent,  // finite decimal number (sign, digits, point; no exponent) within
                // [lo, hi]; read into a float
  kOptFloat,    // read into a float by the library's decimal conversion, 0 when nothing
                // converts; checked where it is used
};

// How the default text of an option is written.
enum optdefault_t {
  kDefNone,     // no default: undefined unless given
  kDefInteger,  // itoa ("%ld")
  kDefFloat,    // ftoa ("%lf", six decimals)
};

// One option of the command line.
struct option_t {
  const char *name;      // store key, matched by unique prefix on the command line
  char letter;           // type letter the store registers: '_' flag, else valued
  optkind_t kind;        // check and conversion of the value
  optdefault_t defkind;  // how `def` becomes the default text
  double def;            // default value (kDefNone: unused)
  double lo, hi;         // accepted range, inclusive (kOptInteger, kOptPercent)
  size_t field;          // offset in settings_t of the typed value, or kNoField
};

const size_t kNoField = static_cast<size_t>(-1);

// The option table, in the order the store registers it; options added to the
// twenty that callers have always passed come after them.
extern const option_t kOptions[];
extern const size_t kOptionCount;

// The words that register the `count` leading options of the table in the store:
// "name=t" for a valued option, "name" for a flag, one blank between them.
std::string OptionRegistration(size_t count);

// The option of the table with exactly this name, or null.
const option_t *FindOption(const char *name);

// The default value of an option that has one (the usage text shows it); 0 otherwise.
double OptionDefault(const char *name);

// The option name closest to a command-line key that matched nothing, or null: the
// only name that begins with the key once '_' and '-' are taken as the same
// character, else the nearest name at most two edits away (the first one on ties).
const char *SuggestOption(const char *key);

// Checks `text` against the syntax and range of an integer option; on success
// stores the value in *value and returns true.
bool ParseIntegerValue(const char *text, double lo, double hi, int *value);

// Checks `text` against the syntax and range of a percentage option; on success
// stores the value (narrowed to single precision) in *value and returns true.
bool ParsePercentValue(const char *text, double lo, double hi, float *value);

// Reads the command line into `set` (which must start zeroed): echoes it with the
// revision line on standard error, prints the usage text when there is no argument,
// parses it into the store (warning about skipped words and repeated options), prints
// the version on --version, fills in the defaults, checks and converts every value
// and asserts the mandatory options. Returns true when the run goes on, false when it
// is complete (usage or version printed). Ends the process with status 1 on a parse
// error, an invalid value or a failed write of the version, and as the store does on
// `help` and on a missing mandatory option or unreadable file.
bool ReadSettings(int argc, char **argv, settings_t *set);

#endif
