/*
 * Keeps named text parameters in a uthash table and fills them from a specification string and the
 * command line. The specification must be registered first, because command-line words are matched
 * by prefix against the names already in the table. The parse records a failure as plain facts,
 * which a separate reporter turns into text; the Init entry points join the two and end the
 * process. Lookups, defaults and assertions then work on the same table, where a null value means
 * registered but not yet given.
 */
#include "paramparser/paramparser.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "general/system.h"
namespace {

// Longest token of a specification string (name, '=' and type letter).
const size_t kMaxSpecToken = 4999;

// Finds a full, exact name. Abbreviated names are resolved only in ParamParserParse, which then
// passes the complete name on.
param_t *FindParam(param_t **store, const char *name) {
  param_t *p = nullptr;
  if (*store != nullptr) HASH_FIND_STR(*store, name, p);
  return p;
}

// The store owns its texts, so entries do not depend on the lifetime of argv or of the
// specification buffer. Null stays null, which keeps a parameter undefined.
char *CopyText(const char *text) {
  if (text == nullptr) return nullptr;
  char *copy = strdup(text);
  if (copy == nullptr) OutOfMemory("a parameter text");
  return copy;
}

// Turns one token into a table entry: "evalue=f" becomes "evalue f", giving name "evalue" and type
// 'f', while a bare "help" keeps type '_'. Only the first character after the name counts, so
// "n=int" has type 'i'.
void RegisterSpecToken(param_t **store, const char *token) {
  size_t len = strlen(token);
  if (len > kMaxSpecToken) {
    fprintf(stderr, "ParamParser: token of the specification string longer than %zu characters: %.40s...\n",
            kMaxSpecToken, token);
    ExitProcess(1);
  }
  // The length check above guarantees that the token and its terminator fit in this buffer.
  char copy[kMaxSpecToken + 1];
  memcpy(copy, token, len + 1);
  for (char *c = copy; *c; c++)
    if (*c == '=') *c = ' ';
  // Name: the first blank-free word; type: the first non-blank character after it.
  char *name = copy;
  while (*name == ' ') name++;
  char *end = name;
  while (*end && *end != ' ') end++;
  char type = '_';
  char *rest = end;
  while (*rest == ' ') rest++;
  if (*rest) type = *rest;
  *end = '\0';
  // A token made only of '=' signs leaves no name and registers nothing.
  if (*name == '\0') return;
  // The null value makes ParamParserSet reject a name that is already registered, so a duplicate
  // in the specification ends the process.
  ParamParserSet(store, name, nullptr);
  ParamParserSetType(store, name, type);
}

}  // namespace

void ParamParserSet(param_t **store, const char *name, const char *value) {
  param_t *p = FindParam(store, name);
  if (p != nullptr) {
    if (value == nullptr) {
      fprintf(stderr, "ParamParser: parameter %s is registered twice\n", name);
      ExitProcess(1);
    }
    // Copied before the old text is freed, so `value` may point to this parameter's own current
    // text.
    char *copy = CopyText(value);
    free(p->value);
    p->value = copy;
    return;
  }
  p = static_cast<param_t *>(calloc(1, sizeof(param_t)));
  if (p == nullptr) OutOfMemory("a parameter");
  p->name = CopyText(name);
  p->value = CopyText(value);
  p->type = '_';
  // The table keeps the pointer to p->name rather than a copy, so the name must stay unchanged for
  // as long as the entry is in the table. The first insertion also sets *store.
  HASH_ADD_KEYPTR(hh, *store, p->name, strlen(p->name), p);
}

void ParamParserSetType(param_t **store, const char *name, char type) {
  param_t *p = FindParam(store, name);
  if (p == nullptr) {
    fprintf(stderr, "ParamParser SetType invalid on unset parameter : %s\n", name);
    return;
  }
  p->type = type;
}

// The returned pointer is valid only until the next ParamParserSet on the same name, which frees
// the text.
char *ParamParserGet(param_t **store, const char *name) {
  param_t *p = FindParam(store, name);
  return p != nullptr ? p->value : nullptr;
}

// An empty text counts as defined; only a null value does not.
int ParamParserIsDefined(param_t **store, const char *name) {
  return ParamParserGet(store, name) != nullptr ? 1 : 0;
}

// Called after the parse, this supplies a default without overriding the command line. An unknown
// name is added as a new entry.
void ParamParserSetUnlessDefined(param_t **store, const char *name, const char *value) {
  if (!ParamParserIsDefined(store, name)) ParamParserSet(store, name, value);
}

void ParamParserAssertDefined(param_t **store, const char *name) {
  if (ParamParserIsDefined(store, name)) return;
  fprintf(stderr, "Mandatory parameter undefined: %s\n", name);
  Usage();
  ExitProcess(1);
}

void ParamParserAssertFileExists(param_t **store, const char *name) {
  // Guarantees a non-null value for the strcmp below.
  ParamParserAssertDefined(store, name);
  const char *value = ParamParserGet(store, name);
  // Tested without reading a byte: "-" (standard input), a pipe or a FIFO must keep
  // all their data for the run, and opening a FIFO would wait for its writer.
  int err = 0;
  struct stat st;
  if (strcmp(value, "-") == 0) {
    if (fstat(0, &st) != 0) err = errno;
  } else if (stat(value, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    // Opening a directory read-only can succeed, so it is refused explicitly.
    err = EISDIR;
  } else if (S_ISREG(st.st_mode)) {
    int fd = open(value, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      err = errno;
    else
      close(fd);
  } else if (faccessat(AT_FDCWD, value, R_OK, AT_EACCESS) != 0) {
    err = errno;
  }
  if (err != 0) {
    fprintf(stderr, "File must exist : %s = %s\nReason: %s\n", name, value, strerror(err));
    ExitProcess(1);
  }
}

void ParamParserInit(param_t **store, int argc, char **argv, char *specstring) {
  ParamParserInitObserved(store, argc, argv, specstring, nullptr, nullptr);
}

void ParamParserInitObserved(param_t **store, int argc, char **argv, char *specstring,
                             paramobserver_t observer, void *context) {
  paramfailure_t failure;
  if (!ParamParserParse(store, argc, argv, specstring, observer, context, &failure)) {
    ParamParserReportFailure(&failure, stderr);
    ExitProcess(1);
  }
  // Looked at only after the whole line has parsed: a faulty word ends with status 1 even when
  // help was also given.
  if (ParamParserIsDefined(store, "help")) {
    Usage();
    ExitProcess(0);
  }
}

bool ParamParserParse(param_t **store, int argc, char **argv, char *specstring,
                      paramobserver_t observer, void *context, paramfailure_t *failure) {
  *failure = paramfailure_t();
  // Registration: the specification string is split in place at (runs of) blanks.
  char *save = nullptr;
  // strtok_r writes terminators into the string, so `specstring` must be writable memory, not a
  // literal.
  for (char *tok = strtok_r(specstring, " ", &save); tok != nullptr; tok = strtok_r(nullptr, " ", &save))
    RegisterSpecToken(store, tok);

  int i = 1;
  // The VALUE part of a "-NAME=VALUE" word: the next word in line, before argv[i].
  const char *pending = nullptr;
  std::string optword;
  // The option word before the current one, and what it set: the facts of a failure.
  std::string previous, previous_name, previous_value;
  bool previous_flag = false;
  // Copies the facts common to each fault and returns false, so callers can return its result
  // directly. `key` and `matches` are filled in by the callers that need them.
  auto fail = [&](paramfault_t fault, const std::string &word) {
    failure->fault = fault;
    failure->word = word;
    failure->previous = previous;
    failure->previous_name = previous_name;
    failure->previous_value = previous_value;
    failure->previous_flag = previous_flag;
    return false;
  };
  while (pending != nullptr || i < argc) {
    const char *word = pending;
    if (pending != nullptr) {
      pending = nullptr;
    } else {
      word = argv[i++];
    }
    if (word[0] != '-') return fail(kParamNotAnOption, word);
    // Only the first '=' splits: "-x=a=b" gives "-x" and the pending word "a=b", which a valued
    // parameter takes whole.
    const char *eq = strchr(word, '=');
    if (eq != nullptr) {
      optword.assign(word, static_cast<size_t>(eq - word));
      pending = eq + 1;
    } else {
      optword = word;
    }
    const char *key = optword.c_str();
    while (*key == '-') key++;
    size_t keylen = strlen(key);
    // Only peeked at here; the word is consumed further down, once a valued parameter takes it. An
    // empty part, as in "-e=", is still a word and gives an empty value.
    const char *next = pending != nullptr ? pending : (i < argc ? argv[i] : nullptr);

    // Every parameter whose name begins with the key matches. A valued match without a
    // following word fails at once (in registration order), before ambiguity is judged.
    param_t *match = nullptr;
    int matches = 0;
    // With "input" and "index" registered, "-in" matches both and is ambiguous, while "-inp"
    // selects "input". A word of dashes alone has keylen 0 and matches every name.
    for (param_t *p = *store; p != nullptr; p = static_cast<param_t *>(p->hh.next)) {
      if (strncmp(p->name, key, keylen) != 0) continue;
      if (matches++ == 0) match = p;
      failure->matches.push_back(p->name);
      if (p->type != '_' && next == nullptr) {
        failure->key = key;
        failure->matches.assign(1, p->name);
        return fail(kParamNoValue, optword);
      }
    }
    if (matches > 1) {
      failure->key = key;
      return fail(kParamAmbiguous, optword);
    }
    failure->matches.clear();
    previous = optword;
    // Only the option word is skipped. In "-foo bar" with foo unknown, "bar" is read next in
    // option position and fails as kParamNotAnOption.
    if (matches == 0) {
      if (observer != nullptr) observer(context, kParamSkipped, optword.c_str(), nullptr, nullptr);
      previous_name.clear();
      previous_value.clear();
      previous_flag = false;
      continue;
    }
    const bool flag = match->type == '_';
    // A valued parameter takes the next word as it stands, even one beginning with a dash, so "-e
    // -5" sets "-5". A flag leaves that word to be read as an option.
    const char *value = flag ? "1" : next;
    if (observer != nullptr) observer(context, kParamSet, optword.c_str(), match, value);
    // Giving an option again replaces its text, so the last occurrence wins.
    ParamParserSet(store, match->name, value);
    previous_name = match->name;
    previous_value = value;
    previous_flag = flag;
    if (!flag) {
      // The value is consumed: the split-off part of this word, or the next word.
      if (pending != nullptr) {
        pending = nullptr;
      } else {
        i++;
      }
    }
  }
  return true;
}

void ParamParserReportFailure(const paramfailure_t *f, FILE *out) {
  const char *word = f->word.c_str();
  switch (f->fault) {
    case kParamParsed:
      return;
    case kParamNotAnOption:
      fprintf(out, "Error parsing parameter >%s<. ParamParser manages parameters a la getopt only\n",
              word);
      // The previous_* facts choose the reason: no earlier word, a skipped word, a flag, or an
      // option that already has its value.
      if (f->previous.empty())
        fprintf(out,
                "Reason: >%s< is not an option: every word is an option, beginning with a dash, "
                "or the value that follows an option\n",
                word);
      else if (f->previous_name.empty())
        fprintf(out,
                "Reason: >%s< follows >%s<, which names no option and was skipped, so no option "
                "takes >%s< as its value\n",
                word, f->previous.c_str(), word);
      else if (f->previous_flag)
        fprintf(out, "Reason: >%s< follows --%s, which takes no value\n", word,
                f->previous_name.c_str());
      else
        fprintf(out, "Reason: >%s< follows --%s %s, and each option takes one value\n", word,
                f->previous_name.c_str(), f->previous_value.c_str());
      return;
    case kParamNoValue:
      fprintf(out, "Error: can't get the expected value of parameter %s (%s)\n", f->key.c_str(),
              f->matches.empty() ? "" : f->matches[0].c_str());
      fprintf(out, "Reason: >%s< selects --%s, which takes a value, but no word follows it\n", word,
              f->matches.empty() ? "" : f->matches[0].c_str());
      return;
    case kParamAmbiguous: {
      fprintf(out, "Error: ambiguous parameter %s\n", f->key.c_str());
      if (f->key.empty()) {
        fprintf(out, "Reason: >%s< holds no name after its dashes, so it matches every option\n",
                word);
        return;
      }
      std::string names;
      // Joins the names as a sentence would: three matches a, b and c give "--a, --b and --c".
      for (size_t k = 0; k < f->matches.size(); k++)
        names += (k == 0 ? "--" : k + 1 == f->matches.size() ? " and --" : ", --") + f->matches[k];
      fprintf(out, "Reason: >%s< begins the names of %s; write enough of the name to tell them apart\n",
              word, names.c_str());
      return;
    }
  }
}

void ParamParserPrintCli(param_t ** /*store*/, int argc, char **argv, FILE *out,
                         const char *version) {
  // Starts at argv[0], so the program name is echoed too, unlike in the parse, which starts at 1.
  for (int i = 0; i < argc; i++) fprintf(out, "%s ", argv[i]);
  fprintf(out, "\n");
  if (version != nullptr) fprintf(out, "Revision: %s\n", version);
}

// `buf` needs up to 21 bytes: the longest text, "-9223372036854775808", has 20 characters plus the
// terminator.
char *itoa(int64_t value, char *buf) {
  sprintf(buf, "%" PRId64, value);
  return buf;
}

// Writes six decimals without an exponent, so 0.1 gives "0.100000" and 1e-7 gives "0.000000". Very
// large values run to hundreds of digits, and `buf` must be sized for the values passed.
char *ftoa(double value, char *buf) {
  sprintf(buf, "%lf", value);
  return buf;
}
