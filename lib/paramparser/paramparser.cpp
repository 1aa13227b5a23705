#include "paramparser/paramparser.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "general/system.h"
namespace {

// Longest token of a specification string (name, '=' and type letter).
const size_t kMaxSpecToken = 4999;

param_t *FindParam(param_t **store, const char *name) {
  param_t *p = nullptr;
  if (*store != nullptr) HASH_FIND_STR(*store, name, p);
  return p;
}

char *CopyText(const char *text) {
  if (text == nullptr) return nullptr;
  char *copy = strdup(text);
  if (copy == nullptr) OutOfMemory("a parameter text");
  return copy;
}

void RegisterSpecToken(param_t **store, const char *token) {
  size_t len = strlen(token);
  if (len > kMaxSpecToken) {
    fprintf(stderr, "ParamParser: token of the specification string longer than %zu characters: %.40s...\n",
            kMaxSpecToken, token);
    ExitProcess(1);
  }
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
  if (*name == '\0') return;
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

char *ParamParserGet(param_t **store, const char *name) {
  param_t *p = FindParam(store, name);
  return p != nullptr ? p->value : nullptr;
}

int ParamParserIsDefined(param_t **store, const char *name) {
  return ParamParserGet(store, name) != nullptr ? 1 : 0;
}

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
  ParamParserAssertDefined(store, name);
  const char *value = ParamParserGet(store, name);
  FILE *f = fopen(value, "r");
  if (f == nullptr) {
    fprintf(stderr, "File must exist : %s = %s\n", name, value);
    ExitProcess(1);
  }
  fclose(f);
}

void ParamParserInit(param_t **store, int argc, char **argv, char *specstring) {
  // Registration: the specification string is split in place at (runs of) blanks.
  char *save = nullptr;
  for (char *tok = strtok_r(specstring, " ", &save); tok != nullptr; tok = strtok_r(nullptr, " ", &save))
    RegisterSpecToken(store, tok);

  int i = 1;
  while (i < argc) {
    const char *word = argv[i];
    if (word[0] != '-') {
      fprintf(stderr,
              "Error parsing parameter >%s<. ParamParser manages parameters a la getopt only\n",
              word);
      ExitProcess(1);
    }
    const char *key = word;
    while (*key == '-') key++;
    size_t keylen = strlen(key);
    bool has_next = i + 1 < argc;
    bool consumed = false;
    int matches = 0;
    // Every match acts at once, in registration order; ambiguity is judged after.
    for (param_t *p = *store; p != nullptr; p = static_cast<param_t *>(p->hh.next)) {
      if (strncmp(p->name, key, keylen) != 0) continue;
      matches++;
      if (p->type == '_') {
        ParamParserSet(store, p->name, "1");
      } else if (has_next) {
        ParamParserSet(store, p->name, argv[i + 1]);
        consumed = true;
      } else {
        fprintf(stderr, "Error: can't get the expected value of parameter %s (%s)\n", key,
                p->name);
        ExitProcess(1);
      }
    }
    if (matches > 1) {
      fprintf(stderr, "Error: ambiguous parameter %s\n", key);
      ExitProcess(1);
    }
    i += consumed ? 2 : 1;
  }
  if (ParamParserIsDefined(store, "help")) {
    Usage();
    ExitProcess(0);
  }
}

void ParamParserPrintCli(param_t ** /*store*/, int argc, char **argv, FILE *out,
                         const char *version) {
  for (int i = 0; i < argc; i++) fprintf(out, "%s ", argv[i]);
  fprintf(out, "\n");
  if (version != nullptr) fprintf(out, "Revision: %s\n", version);
}

char *itoa(int64_t value, char *buf) {
  sprintf(buf, "%" PRId64, value);
  return buf;
}

char *ftoa(double value, char *buf) {
  sprintf(buf, "%lf", value);
  return buf;
}
