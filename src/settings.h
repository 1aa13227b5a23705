// The command line of ovsift: one table of options (name, kind, default, range,
// where the typed value goes) from which the parameter store is registered, the
// defaults are filled in, the values are checked and converted, and the usage text
// takes its default values. The stages never see the store: they read settings_t.
#ifndef OVSIFT_SETTINGS_H
#define OVSIFT_SETTINGS_H

#include <cstddef>
#include <string>
#include <vector>

#include "paramparser/paramparser.h"

// The settings of one run, typed. Texts point into the parameter store, which is
// kept to the end of the process; a text is null when its option was not given.
// Value-initialise it (settings_t set{}) before ReadSettings.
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
  const char *explain;          // the last --explain list, or null
  std::vector<std::string> explain_lists;  // every --explain list, in order (they add up)
  const char *removed;          // file of the removal table, or null
  bool quiet;                   // leave out validation's trace lines and the status line
  const char *webpage;          // file of the run's HTML page, or null
  const char *multiqc;          // MultiQC custom content file (NAME_mqc.json), or null
  const char *ovlformat;        // "falcon" or "paf" as given, or null: found from the input
  int endslack;                 // PAF: unaligned read ends of at most this many bases count as reached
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
  kOptChoice,   // one of the words of the option's `value` ("falcon|paf"), kept as given
};

// How the default text of an option is written.
enum optdefault_t {
  kDefNone,       // no default: undefined unless given
  kDefMandatory,  // no default: the run needs it
  kDefInteger,    // itoa ("%ld")
  kDefFloat,      // ftoa ("%lf", six decimals)
};

// One option of the command line: the one description of it that the parse, the
// defaults, the checks, the usage text's values and the option list of --help read.
struct option_t {
  const char *name;      // store key, matched by unique prefix on the command line
  char letter;           // type letter the store registers: '_' flag, else valued
  optkind_t kind;        // check and conversion of the value
  optdefault_t defkind;  // how `def` becomes the default text
  double def;            // default value (kDefNone, kDefMandatory: unused)
  double lo, hi;         // accepted range, inclusive (kOptInteger, kOptPercent)
  size_t field;          // offset in settings_t of the typed value, or kNoField
  const char *value;     // what the value is, as --help shows it ("FILE", "N"); null
                         // for a flag
  const char *meaning;   // one line: what the option does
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

// The default of an option as --help shows it: "mandatory", "off" for a flag, "none"
// for a value without default, else the number (one decimal for a decimal option:
// "97.0"; none for an integer option: "3000").
std::string OptionDefaultText(const option_t &opt);

// The option list that --help prints after the usage text: a heading, then one line
// per option of the table, in table order: the option and its value, its default and
// its meaning, in columns as wide as the table needs; an empty line ends it.
void PrintOptionList(FILE *out);

// The option name closest to a command-line key that matched nothing, or null: for
// the thread options of other tools ("threads", "t", "@", ...) "ncpus"; else the only
// name that begins with the key once '_' and '-' are taken as the same character,
// else the nearest name at most two edits away (the first one on ties).
const char *SuggestOption(const char *key);

// Whether a key is one of the thread options of other tools that SuggestOption takes
// for "ncpus".
bool IsThreadOptionOfOtherTools(const char *key);

// Checks `text` against the syntax and range of an integer option; on success
// stores the value in *value and returns true.
bool ParseIntegerValue(const char *text, double lo, double hi, int *value);

// Checks `text` against the syntax and range of a percentage option; on success
// stores the value (narrowed to single precision) in *value and returns true.
bool ParsePercentValue(const char *text, double lo, double hi, float *value);

// Reads the command line into `set` (which must start zeroed). With --version (and a
// command line that parses, without --help) prints only the version, on standard
// output. Otherwise echoes the command line with the revision line on standard error,
// prints the usage text when there is no argument, reports the parse (warnings about
// words skipped and options repeated; the first fault, with its reason), prints the
// usage text and the option list on --help, fills in the defaults, checks and
// converts every value and asserts the mandatory options. A word that names no option
// but resembles one (SuggestOption) is a fault, reported where the parse met it; a
// word far from every option is skipped with a warning. Returns true when the run
// goes on, false when it is complete (usage, option list or version printed). Ends
// the process with status 1 on a parse fault, an invalid value or a failed write of
// the version, and as the store does on a missing mandatory option or unreadable file.
bool ReadSettings(int argc, char **argv, settings_t *set);

#endif
