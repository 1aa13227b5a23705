/*
 * Turns the command line into typed settings, driven by one table of options whose rows supply the
 * parser's registration text, the defaults, the conversion and the printed list. ReadSettings runs
 * the steps in order: parse into a text store while a callback gathers events, report warnings or
 * refuse a mistyped option, add defaults, convert texts into fields, then check the mandatory
 * options. Defaults enter the store as text, so they pass through the same conversion as values
 * given by the user. Help, version and an empty command line return false before any default is
 * set.
 */
#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "general/system.h"
#include "ovsift_version.h"

// A row stores its field as a byte offset into settings_t, which FieldOf adds to the address of
// the struct; kNoField marks a row with no field to fill.
#define FIELD(member) offsetof(settings_t, member)

namespace {

const double kInt32Min = -2147483648.0;
const double kInt32Max = 2147483647.0;

}  // namespace

// The first twenty options are the ones callers have always passed, registered in
// this order; an option added later is one more row at the end (its name must not
// begin like an existing one, or it would make that one's abbreviations ambiguous).
// A row is all that --help needs; the manual page's test then asks for its item.
const option_t kOptions[] = {
    // name             letter kind        default: text, value  accepted: lo, hi     typed value
    //   value, meaning (--help)
    {"help",             '_', kOptFlag,    kDefNone,      0,    0,         0,         kNoField,
     nullptr, "print the usage text and this list, exit"},
    {"src",              's', kOptText,    kDefMandatory, 0,    0,         0,         FIELD(src),
     "FILE", "the reads, FASTA or FASTQ (preads4falcon.fasta)"},
    {"ovlin",            's', kOptText,    kDefMandatory, 0,    0,         0,         FIELD(ovlin),
     "FILE", "the overlaps: FALCON (preads.ovl) or PAF; @LIST, .fofn: a list"},
    {"ovlout",           's', kOptText,    kDefMandatory, 0,    0,         0,         FIELD(ovlout),
     "PREFIX", "prefix of every output file name"},
    {"ncpus",            'i', kOptInteger, kDefInteger,   8,    1,         kInt32Max, FIELD(ncpus),
     "N", "threads (at most the usable processors)"},
    {"minwing",          'i', kOptInteger, kDefInteger,   1000, 0,         kInt32Max, FIELD(minwing),
     "N", "minimum wing length at a read end"},
    {"minseedendcov",    'i', kOptIgnored, kDefInteger,   3,    0,         0,         kNoField,
     "N", "accepted for compatibility; no effect"},
    {"minovl",           'i', kOptInteger, kDefInteger,   1000, 0,         kInt32Max, FIELD(minovl),
     "N", "minimum overlap length"},
    {"minpci",           's', kOptPercent, kDefFloat,     97,   0,         100,       FIELD(minpci),
     "X", "minimum identity percentage of an overlap"},
    {"minseqlen",        'i', kOptInteger, kDefFloat,     3000, 0,         kInt32Max, FIELD(minseqlen),
     "N", "minimum read length"},
    {"deltapci",         's', kOptPercent, kDefFloat,     3,    0,         100,       FIELD(deltapci),
     "X", "allowed identity gap to the best overlap"},
    {"penalty_fact",     's', kOptIgnored, kDefNone,      0,    0,         0,         kNoField,
     "X", "accepted for compatibility; no effect"},
    {"specificregions",  's', kOptText,    kDefNone,      0,    0,         0,         FIELD(specificregions),
     "FILE", "anchor regions from a file (id start end)"},
    {"spemode",          'i', kOptInteger, kDefInteger,   1,    kInt32Min, kInt32Max, FIELD(spemode),
     "N", "1: query or target in an anchor, 2: both"},
    {"dump-wings",       '_', kOptFlag,    kDefNone,      0,    0,         0,         FIELD(dump_wings),
     nullptr, "also write PREFIX.03.wings.ovl"},
    {"dump-postspe",     '_', kOptFlag,    kDefNone,      0,    0,         0,         FIELD(dump_postspe),
     nullptr, "with anchor file: PREFIX.01.postloading.ovl"},
    {"only-rbh",         '_', kOptFlag,    kDefNone,      0,    0,         0,         FIELD(only_rbh),
     nullptr, "run the reciprocal-only filter"},
    {"dump-nocont",      '_', kOptFlag,    kDefNone,      0,    0,         0,         FIELD(dump_nocont),
     nullptr, "also write PREFIX.04.nocontained.ovl"},
    {"genomesize",       's', kOptText,    kDefNone,      0,    0,         0,         FIELD(genomesize),
     "SIZE", "compute anchor regions for a genome size"},
    {"slicex",           's', kOptFloat,   kDefFloat,     1,    0,         0,         FIELD(slicex),
     "X", "coverage per slice when computing anchors"},
    {"version",          '_', kOptFlag,    kDefNone,      0,    0,         0,         FIELD(version),
     nullptr, "print the version (standard output), exit"},
    {"report",           's', kOptText,    kDefNone,      0,    0,         0,         FIELD(report),
     "FILE", "also write the run report (JSON)"},
    {"explain",          's', kOptText,    kDefNone,      0,    0,         0,         FIELD(explain),
     "ID[,ID...]", "follow these reads through the stages (adds up)"},
    {"removed",          's', kOptText,    kDefNone,      0,    0,         0,         FIELD(removed),
     "FILE", "also write why every removed read went"},
    {"oversubscribe",    '_', kOptFlag,    kDefNone,      0,    0,         0,         FIELD(oversubscribe),
     nullptr, "run --ncpus threads beyond the usable processors"},
    {"quiet",            '_', kOptFlag,    kDefNone,      0,    0,         0,         FIELD(quiet),
     nullptr, "no per-overlap trace of validation, no status line"},
    {"webpage",          's', kOptText,    kDefNone,      0,    0,         0,         FIELD(webpage),
     "FILE", "also write the run as an HTML page with charts"},
    {"multiqc",          's', kOptText,    kDefNone,      0,    0,         0,         FIELD(multiqc),
     "NAME_mqc.json", "also write MultiQC custom content (two files)"},
    {"ovlformat",        's', kOptChoice,  kDefNone,      0,    0,         0,         FIELD(ovlformat),
     "falcon|paf", "the overlaps' format (default: found from the first line)"},
    {"endslack",         'i', kOptInteger, kDefInteger,   100,  0,         kInt32Max, FIELD(endslack),
     "N", "PAF: unaligned read ends up to N bases are reached"},
};
const size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The typed value of `opt` inside `set`.
template <typename T>
T &FieldOf(settings_t *set, const option_t &opt) {
  // Nothing checks T against the member, so it must follow from the row's kind: bool for a flag,
  // int for an integer, float for a percentage or float, const char * for a text or choice. The
  // row must have a field, since kNoField is no offset.
  return *reinterpret_cast<T *>(reinterpret_cast<char *>(set) + opt.field);
}

// '_' and '-' are the same character when names are compared for a suggestion.
std::string Folded(const char *text) {
  std::string s = text;
  for (char &c : s)
    if (c == '_') c = '-';
  return s;
}

// Levenshtein distance (insertions, deletions, substitutions).
size_t EditDistance(const std::string &a, const std::string &b) {
  // Two rows are enough: row[j] is the distance from the first i - 1 characters of a to the first
  // j of b, and next holds the same for i characters. Swapped letters cost two edits, so "minpic"
  // is 2 away from "minpci".
  std::vector<size_t> row(b.size() + 1), next(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    next[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t sub = row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      next[j] = std::min(sub, std::min(row[j], next[j - 1]) + 1);
    }
    row.swap(next);
  }
  return row[b.size()];
}

// What the store's parse met, in order: words skipped and valued options set again.
struct parseevent_t {
  std::string word;     // the option word as given
  const char *near;     // skipped: the option it resembles, or null
  std::string message;  // the warning, without its line end
};

// What the parse gathers besides the store: its events, and every --explain list
// (they add up, where another option given twice keeps its last value).
struct parsecontext_t {
  std::vector<parseevent_t> events;
  std::vector<std::string> explains;
};

// ParamParserParse calls this with the parsecontext_t that ReadSettings passed as context. It
// records and prints nothing; ReadSettings decides afterwards what to report.
void OnParseEvent(void *context, paramevent_t event, const char *word, const param_t *param,
                  const char *value) {
  parsecontext_t *ctx = static_cast<parsecontext_t *>(context);
  std::vector<parseevent_t> *events = &ctx->events;
  if (event == kParamSkipped) {
    const char *key = word;
    while (*key == '-') key++;
    const char *near = SuggestOption(key);
    std::string message = std::string("Warning: unknown option >") + word + "< ignored";
    events->push_back({word, near, message});
    return;
  }
  // Each list is kept and no event is recorded, so giving --explain twice raises no warning.
  if (strcmp(param->name, "explain") == 0) {
    ctx->explains.push_back(value != nullptr ? value : "");
    return;
  }
  // Here param->value is still the earlier value, which the message needs; null means there was
  // none to replace. Repeated flags are left out, since they carry no value.
  if (param->type != '_' && param->value != nullptr)
    events->push_back({word, nullptr,
                       std::string("Warning: option --") + param->name + " given more than once; >" +
                           value + "< replaces >" + param->value + "<"});
}

// A word that names no option but resembles one: the run would go on without the
// setting the user meant, so it stops here instead.
[[noreturn]] void RefuseMistypedOption(const parseevent_t &e) {
  const char *key = e.word.c_str();
  while (*key == '-') key++;
  fprintf(stderr, "Error: unknown option >%s<; did you mean --%s?\n", e.word.c_str(), e.near);
  if (IsThreadOptionOfOtherTools(key))
    fprintf(stderr, "Reason: >%s< sets the threads of other tools; ovsift's option is --%s %s\n",
            e.word.c_str(), e.near, FindOption(e.near)->value);
  else
    fprintf(stderr,
            "Reason: >%s< names no option but is close to --%s; it is refused rather than "
            "skipped, so that the run does not go on without the setting meant\n",
            e.word.c_str(), e.near);
  ExitProcess(1);
}

// The command line and the revision line, on standard error.
void EchoCommandLine(int argc, char **argv, settings_t *set) {
  char revision[256];
  snprintf(revision, sizeof revision, "$Rev: 539 $ Compiled on %s at %s, GCC=%d.%d.%d\n", __DATE__,
           __TIME__, __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
  ParamParserPrintCli(&set->store, argc, argv, stderr, revision);
}

void PrintVersion() {
  // printf may only fill the buffer; the flush makes a write failure, such as a full disk, show
  // here instead of passing unnoticed.
  if (printf("ovsift %s\n", OVSIFT_VERSION) < 0 || fflush(stdout) != 0) {
    fprintf(stderr, "ovsift/FATAL error: unable to write the version on standard output (%s)\n",
            strerror(errno));
    ExitProcess(1);
  }
}

// Must run after the parse, as it fills only options still without a value. Optional and mandatory
// rows without a default stay undefined.
void SetDefaults(settings_t *set) {
  char text[64];
  for (size_t i = 0; i < kOptionCount; i++) {
    const option_t &opt = kOptions[i];
    // defkind decides how the default is written, not what the option accepts: minseqlen is an
    // integer whose default goes through ftoa, and ParseIntegerValue takes a fraction made of
    // zeros.
    if (opt.defkind == kDefInteger)
      ParamParserSetUnlessDefined(&set->store, opt.name, itoa(static_cast<int64_t>(opt.def), text));
    else if (opt.defkind == kDefFloat)
      ParamParserSetUnlessDefined(&set->store, opt.name, ftoa(opt.def, text));
  }
}

// Fills the typed fields from the store; reports every invalid value, then ends the
// process with status 1 if there was one.
// Whether `text` is one of the '|'-separated words of `choices`.
bool IsChoice(const char *choices, const char *text) {
  // Lengths are compared before characters, so part of a word does not match: "fal" fails against
  // "falcon|paf". For "paf" the first word has length 6, p moves past the bar, and the second word
  // matches. Case matters.
  const size_t n = strlen(text);
  for (const char *p = choices;;) {
    const char *bar = strchr(p, '|');
    const size_t len = bar != nullptr ? static_cast<size_t>(bar - p) : strlen(p);
    if (len == n && strncmp(p, text, n) == 0) return true;
    if (bar == nullptr) return false;
    p = bar + 1;
  }
}

// Converts each row's text by its kind. A refused value sets a flag and the loop goes on, so one
// run can show several faults before the process ends. A null text means that no value was given
// and the row has no default.
void ConvertValues(settings_t *set) {
  bool invalid = false;
  for (size_t i = 0; i < kOptionCount; i++) {
    const option_t &opt = kOptions[i];
    const char *text = ParamParserGet(&set->store, opt.name);
    switch (opt.kind) {
      case kOptFlag:
        if (opt.field != kNoField) FieldOf<bool>(set, opt) = text != nullptr;
        break;
      case kOptText:
        // The field takes the store's pointer without copying the text, so it depends on the store
        // keeping that value.
        FieldOf<const char *>(set, opt) = text;
        break;
      case kOptIgnored:
        break;
      case kOptInteger:
        if (text != nullptr && !ParseIntegerValue(text, opt.lo, opt.hi, &FieldOf<int>(set, opt))) {
          fprintf(stderr,
                  "Error: invalid value >%s< for option --%s: expected an integer from %.0f to "
                  "%.0f\n",
                  text, opt.name, opt.lo, opt.hi);
          invalid = true;
        }
        break;
      case kOptPercent:
        if (text != nullptr && !ParsePercentValue(text, opt.lo, opt.hi, &FieldOf<float>(set, opt))) {
          fprintf(stderr,
                  "Error: invalid value >%s< for option --%s: expected a decimal number from %g "
                  "to %g (a percentage)\n",
                  text, opt.name, opt.lo, opt.hi);
          invalid = true;
        }
        break;
      case kOptFloat:
        FieldOf<float>(set, opt) = text != nullptr ? static_cast<float>(strtod(text, nullptr)) : 0.0f;
        break;
      case kOptChoice:
        FieldOf<const char *>(set, opt) = text;
        if (text != nullptr && !IsChoice(opt.value, text)) {
          std::string words = opt.value;
          for (char &c : words)
            if (c == '|') c = ',';
          fprintf(stderr, "Error: invalid value >%s< for option --%s: expected one of %s\n", text,
                  opt.name, words.c_str());
          invalid = true;
        }
        break;
    }
  }
  if (invalid) ExitProcess(1);
  // A fraction where a percentage is expected keeps nearly every overlap.
  const char *minpci = ParamParserGet(&set->store, "minpci");
  // Only a warning, since such a value lies within the accepted 0 to 100: 0.97 passes the
  // conversion and arrives here.
  if (minpci != nullptr && strtod(minpci, nullptr) <= 1.0)
    fprintf(stderr,
            "Warning: --minpci %s is at most 1, but identities are percentages (97, not 0.97)\n",
            minpci);
}

}  // namespace

// Builds the parser's declaration from the first count rows: the name alone for a flag,
// name=letter for a valued option. For count 3 the text is "help src=s ovlin=s". A larger count
// stops at the last row.
std::string OptionRegistration(size_t count) {
  std::string words;
  for (size_t i = 0; i < count && i < kOptionCount; i++) {
    if (i > 0) words += ' ';
    words += kOptions[i].name;
    if (kOptions[i].letter != '_') {
      words += '=';
      words += kOptions[i].letter;
    }
  }
  return words;
}

// Exact comparison: neither abbreviations nor '_' for '-' are accepted here, unlike in
// SuggestOption. Null when no row has the name.
const option_t *FindOption(const char *name) {
  for (size_t i = 0; i < kOptionCount; i++)
    if (strcmp(kOptions[i].name, name) == 0) return &kOptions[i];
  return nullptr;
}

double OptionDefault(const char *name) {
  const option_t *opt = FindOption(name);
  return opt != nullptr && opt->defkind != kDefNone ? opt->def : 0.0;
}

bool IsThreadOptionOfOtherTools(const char *key) {
  // Words are compared whole and without dashes. Spelling alone would not lead from "t" or
  // "threads" to ncpus, so SuggestOption asks here first.
  static const char *const kWords[] = {"threads", "thread", "nthreads", "t", "@", "j", "cpus", "cores"};
  for (const char *w : kWords)
    if (strcmp(key, w) == 0) return true;
  return false;
}

const char *SuggestOption(const char *key) {
  if (IsThreadOptionOfOtherTools(key)) return "ncpus";
  const std::string folded = Folded(key);
  const char *prefixed = nullptr;
  int nprefixed = 0;
  for (size_t i = 0; i < kOptionCount; i++) {
    // A word that begins an option name after folding counts as its abbreviation: "dump_w" gives
    // dump-wings, though it is four edits away and the distance test below would miss it.
    if (Folded(kOptions[i].name).compare(0, folded.size(), folded) == 0) {
      prefixed = kOptions[i].name;
      nprefixed++;
    }
  }
  // A beginning shared by several names settles nothing: "dump_" fits three options, so the choice
  // falls to the edit distance, which finds none close enough.
  if (nprefixed == 1) return prefixed;
  const char *best = nullptr;
  size_t bestdist = 3;  // at most two edits away
  for (size_t i = 0; i < kOptionCount; i++) {
    size_t d = EditDistance(folded, Folded(kOptions[i].name));
    // Strictly less, so among equally near names the earliest row wins.
    if (d < bestdist) {
      best = kOptions[i].name;
      bestdist = d;
    }
  }
  // Null makes ReadSettings warn and skip the word instead of refusing it.
  return best;
}

std::string OptionDefaultText(const option_t &opt) {
  char text[64];
  switch (opt.defkind) {
    case kDefMandatory:
      return "mandatory";
    case kDefNone:
      return opt.letter == '_' ? "off" : "none";
    case kDefInteger:
    case kDefFloat:
      // The kind, not defkind, chooses the decimals: minseqlen prints "3000" though its default is
      // kDefFloat, and minpci prints "97.0".
      snprintf(text, sizeof text, opt.kind == kOptInteger || opt.kind == kOptIgnored ? "%.0f" : "%.1f",
               opt.def);
      return text;
  }
  return "";
}

void PrintOptionList(FILE *out) {
  // The first pass only measures, since both column widths must be known before the first row is
  // printed. The head of ncpus is "--ncpus N"; a flag has no value word.
  std::vector<std::string> heads;
  size_t headwidth = 0, defwidth = 0;
  for (size_t i = 0; i < kOptionCount; i++) {
    std::string head = std::string("--") + kOptions[i].name;
    if (kOptions[i].value != nullptr) head += std::string(" ") + kOptions[i].value;
    headwidth = std::max(headwidth, head.size());
    defwidth = std::max(defwidth, OptionDefaultText(kOptions[i]).size());
    heads.push_back(head);
  }
  fprintf(out, "Every option, with its value and default:\n");
  for (size_t i = 0; i < kOptionCount; i++)
    fprintf(out, "  %-*s  %-*s  %s\n", static_cast<int>(headwidth), heads[i].c_str(),
            static_cast<int>(defwidth), OptionDefaultText(kOptions[i]).c_str(), kOptions[i].meaning);
  fprintf(out, "\n");
}

// Reads an optional sign, at least one digit and an optional fraction made of zeros, then requires
// the end of the text. "3000.0" gives 3000, while "", "12a", "1e3" and "3.5" are refused. On
// false, *value is untouched.
bool ParseIntegerValue(const char *text, double lo, double hi, int *value) {
  const char *c = text;
  const bool negative = *c == '-';
  if (*c == '+' || *c == '-') c++;
  if (!IsDigit(*c)) return false;
  // Past 11 digits the value is out of any 32-bit range; stop growing it there.
  int64_t magnitude = 0;
  // The value stays below 10^12, so it cannot overflow 64 bits; further digits are still read, so
  // that the syntax is checked to the end.
  for (; IsDigit(*c); c++)
    if (magnitude < 100000000000LL) magnitude = magnitude * 10 + (*c - '0');
  if (*c == '.') {
    c++;
    while (*c == '0') c++;
  }
  if (*c != '\0') return false;
  const double v = static_cast<double>(negative ? -magnitude : magnitude);
  // Must come before the cast, since converting a double outside the range of int is undefined.
  // The bounds passed in must therefore fit an int themselves.
  if (v < lo || v > hi) return false;
  *value = static_cast<int>(v);
  return true;
}

// Checks the syntax by hand because strtod alone would also accept "nan", "inf", hexadecimal and
// exponents. "97", "97." and ".5" pass; "." has no digit, and "1e2" stops at the e.
bool ParsePercentValue(const char *text, double lo, double hi, float *value) {
  const char *c = text;
  if (*c == '+' || *c == '-') c++;
  int digits = 0;
  for (; IsDigit(*c); c++) digits++;
  if (*c == '.') {
    c++;
    for (; IsDigit(*c); c++) digits++;
  }
  if (digits == 0 || *c != '\0') return false;
  const double v = strtod(text, nullptr);
  // The range is tested on the double, before rounding: 100.000001 is refused, although as a float
  // it would become 100.
  if (!std::isfinite(v) || v < lo || v > hi) return false;
  *value = static_cast<float>(v);
  return true;
}

// True means that set is filled and the run goes on; false means that the usage text or the
// version was printed and the typed fields were not filled.
bool ReadSettings(int argc, char **argv, settings_t *set) {
  if (argc <= 1) {
    EchoCommandLine(argc, argv, set);
    Usage();
    return false;
  }

  // The parse is reported once it is known whether it asks for the version alone.
  std::string registration = OptionRegistration(kOptionCount);
  parsecontext_t ctx;
  std::vector<parseevent_t> &events = ctx.events;
  paramfailure_t failure;
  const bool parsed =
      ParamParserParse(&set->store, argc, argv, &registration[0], OnParseEvent, &ctx, &failure);
  set->explain_lists = ctx.explains;
  // Ends as the index of the first event with a suggestion, or events.size() when there is none.
  // With one merely skipped word and then "--threads", it is 1.
  size_t mistyped = 0;
  while (mistyped < events.size() && events[mistyped].near == nullptr) mistyped++;
  const bool clean = parsed && mistyped == events.size();
  // Help wins over version when both are given, and neither is honoured on a line with a fault.
  const bool help = clean && ParamParserIsDefined(&set->store, "help");
  // Returns before the echo, so the version comes without the command line or any warnings.
  if (clean && !help && ParamParserIsDefined(&set->store, "version")) {
    PrintVersion();
    return false;
  }

  EchoCommandLine(argc, argv, set);
  // The warnings up to the first fault: the parse stops at a fault in the store, and
  // at a mistyped option here.
  for (size_t i = 0; i < mistyped; i++) fprintf(stderr, "%s\n", events[i].message.c_str());
  // Comes before the parse failure, because a recorded event was met earlier on the line than the
  // fault that stopped the parse.
  if (mistyped < events.size()) RefuseMistypedOption(events[mistyped]);
  if (!parsed) {
    ParamParserReportFailure(&failure, stderr);
    ExitProcess(1);
  }
  if (help) {
    Usage();
    PrintOptionList(stderr);
    return false;
  }
  SetDefaults(set);
  ConvertValues(set);

  ParamParserAssertFileExists(&set->store, "src");
  // A list of overlap files named "@LIST" is checked when it is read, with its pieces.
  const char *ovlin = ParamParserGet(&set->store, "ovlin");
  // The null test guards the look at the first character; a missing ovlin goes to the same check
  // as a missing src.
  if (ovlin == nullptr || ovlin[0] != '@') ParamParserAssertFileExists(&set->store, "ovlin");
  // ovlout is a prefix for other names, so it only has to be given, not to exist as a file.
  ParamParserAssertDefined(&set->store, "ovlout");
  return true;
}
