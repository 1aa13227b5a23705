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

#define FIELD(member) offsetof(settings_t, member)

namespace {

const double kInt32Min = -2147483648.0;
const double kInt32Max = 2147483647.0;

}  // namespace

// The first twenty options are the ones callers have always passed, registered in
// this order; an option added later is one more line at the end (its name must not
// begin like an existing one, or it would make that one's abbreviations ambiguous).
const option_t kOptions[] = {
    // name             letter kind        default: text, value  accepted: lo, hi     typed value
    {"help",             '_', kOptFlag,    kDefNone,    0,    0,         0,         kNoField},
    {"src",              's', kOptText,    kDefNone,    0,    0,         0,         FIELD(src)},
    {"ovlin",            's', kOptText,    kDefNone,    0,    0,         0,         FIELD(ovlin)},
    {"ovlout",           's', kOptText,    kDefNone,    0,    0,         0,         FIELD(ovlout)},
    {"ncpus",            'i', kOptInteger, kDefInteger, 8,    1,         kInt32Max, FIELD(ncpus)},
    {"minwing",          'i', kOptInteger, kDefInteger, 1000, 0,         kInt32Max, FIELD(minwing)},
    {"minseedendcov",    'i', kOptIgnored, kDefInteger, 3,    0,         0,         kNoField},
    {"minovl",           'i', kOptInteger, kDefInteger, 1000, 0,         kInt32Max, FIELD(minovl)},
    {"minpci",           's', kOptPercent, kDefFloat,   97,   0,         100,       FIELD(minpci)},
    {"minseqlen",        'i', kOptInteger, kDefFloat,   3000, 0,         kInt32Max, FIELD(minseqlen)},
    {"deltapci",         's', kOptPercent, kDefFloat,   3,    0,         100,       FIELD(deltapci)},
    {"penalty_fact",     's', kOptIgnored, kDefNone,    0,    0,         0,         kNoField},
    {"specificregions",  's', kOptText,    kDefNone,    0,    0,         0,         FIELD(specificregions)},
    {"spemode",          'i', kOptInteger, kDefInteger, 1,    kInt32Min, kInt32Max, FIELD(spemode)},
    {"dump-wings",       '_', kOptFlag,    kDefNone,    0,    0,         0,         FIELD(dump_wings)},
    {"dump-postspe",     '_', kOptFlag,    kDefNone,    0,    0,         0,         FIELD(dump_postspe)},
    {"only-rbh",         '_', kOptFlag,    kDefNone,    0,    0,         0,         FIELD(only_rbh)},
    {"dump-nocont",      '_', kOptFlag,    kDefNone,    0,    0,         0,         FIELD(dump_nocont)},
    {"genomesize",       's', kOptText,    kDefNone,    0,    0,         0,         FIELD(genomesize)},
    {"slicex",           's', kOptFloat,   kDefFloat,   1,    0,         0,         FIELD(slicex)},
    {"version",          '_', kOptFlag,    kDefNone,    0,    0,         0,         FIELD(version)},
    {"report",           's', kOptText,    kDefNone,    0,    0,         0,         FIELD(report)},
    {"explain",          's', kOptText,    kDefNone,    0,    0,         0,         FIELD(explain)},
    {"oversubscribe",    '_', kOptFlag,    kDefNone,    0,    0,         0,         FIELD(oversubscribe)},
};
const size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The typed value of `opt` inside `set`.
template <typename T>
T &FieldOf(settings_t *set, const option_t &opt) {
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

// Reports what the store's parse skipped and which valued options it set twice.
void OnParseEvent(void * /*context*/, paramevent_t event, const char *word, const param_t *param,
                  const char *value) {
  if (event == kParamSkipped) {
    const char *key = word;
    while (*key == '-') key++;
    const char *near = SuggestOption(key);
    if (near != nullptr)
      fprintf(stderr, "Warning: unknown option >%s< ignored; did you mean --%s?\n", word, near);
    else
      fprintf(stderr, "Warning: unknown option >%s< ignored\n", word);
    return;
  }
  if (param->type != '_' && param->value != nullptr)
    fprintf(stderr, "Warning: option --%s given more than once; >%s< replaces >%s<\n",
            param->name, value, param->value);
}

void PrintVersion() {
  if (printf("ovsift %s\n", OVSIFT_VERSION) < 0 || fflush(stdout) != 0) {
    fprintf(stderr, "ovsift/FATAL error: unable to write the version on standard output (%s)\n",
            strerror(errno));
    ExitProcess(1);
  }
}

void SetDefaults(settings_t *set) {
  char text[64];
  for (size_t i = 0; i < kOptionCount; i++) {
    const option_t &opt = kOptions[i];
    if (opt.defkind == kDefInteger)
      ParamParserSetUnlessDefined(&set->store, opt.name, itoa(static_cast<int64_t>(opt.def), text));
    else if (opt.defkind == kDefFloat)
      ParamParserSetUnlessDefined(&set->store, opt.name, ftoa(opt.def, text));
  }
}

// Fills the typed fields from the store; reports every invalid value, then ends the
// process with status 1 if there was one.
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
    }
  }
  if (invalid) ExitProcess(1);
  // A fraction where a percentage is expected keeps nearly every overlap.
  const char *minpci = ParamParserGet(&set->store, "minpci");
  if (minpci != nullptr && strtod(minpci, nullptr) <= 1.0)
    fprintf(stderr,
            "Warning: --minpci %s is at most 1, but identities are percentages (97, not 0.97)\n",
            minpci);
}

}  // namespace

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

const option_t *FindOption(const char *name) {
  for (size_t i = 0; i < kOptionCount; i++)
    if (strcmp(kOptions[i].name, name) == 0) return &kOptions[i];
  return nullptr;
}

double OptionDefault(const char *name) {
  const option_t *opt = FindOption(name);
  return opt != nullptr && opt->defkind != kDefNone ? opt->def : 0.0;
}

const char *SuggestOption(const char *key) {
  const std::string folded = Folded(key);
  const char *prefixed = nullptr;
  int nprefixed = 0;
  for (size_t i = 0; i < kOptionCount; i++) {
    if (Folded(kOptions[i].name).compare(0, folded.size(), folded) == 0) {
      prefixed = kOptions[i].name;
      nprefixed++;
    }
  }
  if (nprefixed == 1) return prefixed;
  const char *best = nullptr;
  size_t bestdist = 3;  // at most two edits away
  for (size_t i = 0; i < kOptionCount; i++) {
    size_t d = EditDistance(folded, Folded(kOptions[i].name));
    if (d < bestdist) {
      best = kOptions[i].name;
      bestdist = d;
    }
  }
  return best;
}

bool ParseIntegerValue(const char *text, double lo, double hi, int *value) {
  const char *c = text;
  const bool negative = *c == '-';
  if (*c == '+' || *c == '-') c++;
  if (!IsDigit(*c)) return false;
  // Past 11 digits the value is out of any 32-bit range; stop growing it there.
  int64_t magnitude = 0;
  for (; IsDigit(*c); c++)
    if (magnitude < 100000000000LL) magnitude = magnitude * 10 + (*c - '0');
  if (*c == '.') {
    c++;
    while (*c == '0') c++;
  }
  if (*c != '\0') return false;
  const double v = static_cast<double>(negative ? -magnitude : magnitude);
  if (v < lo || v > hi) return false;
  *value = static_cast<int>(v);
  return true;
}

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
  if (!std::isfinite(v) || v < lo || v > hi) return false;
  *value = static_cast<float>(v);
  return true;
}

bool ReadSettings(int argc, char **argv, settings_t *set) {
  char revision[256];
  snprintf(revision, sizeof revision, "$Rev: 539 $ Compiled on %s at %s, GCC=%d.%d.%d\n", __DATE__,
           __TIME__, __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
  ParamParserPrintCli(&set->store, argc, argv, stderr, revision);
  if (argc <= 1) {
    Usage();
    return false;
  }

  std::string registration = OptionRegistration(kOptionCount);
  ParamParserInitObserved(&set->store, argc, argv, &registration[0], OnParseEvent, nullptr);
  if (ParamParserIsDefined(&set->store, "version")) {
    PrintVersion();
    return false;
  }
  SetDefaults(set);
  ConvertValues(set);

  ParamParserAssertFileExists(&set->store, "src");
  ParamParserAssertFileExists(&set->store, "ovlin");
  ParamParserAssertDefined(&set->store, "ovlout");
  return true;
}
