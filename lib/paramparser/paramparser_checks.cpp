#include "paramparser/paramparser_checks.h"

#include <dirent.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "general/system.h"

void ParamParserDelete(param_t **store) {
  param_t *p = nullptr, *next = nullptr;
  // HASH_ITER follows registration order; deleting the last entry also releases
  // the table and sets *store to null.
  HASH_ITER(hh, *store, p, next) {
    HASH_DEL(*store, p);
    free(p->name);
    free(p->value);
    free(p);
  }
  *store = nullptr;
}

void ParamParserDump(param_t *store, FILE *out) {
  fprintf(out, "=========== Parameters ============\n");
  for (param_t *p = store; p != nullptr; p = static_cast<param_t *>(p->hh.next))
    fprintf(out, "%s=%s type=%c\n", p->name, p->value != nullptr ? p->value : "(null)",
            p->type);
  fprintf(out, "===================================\n");
}

void ParamParserAssertDirExists(param_t **store, const char *name) {
  ParamParserAssertDefined(store, name);
  const char *value = ParamParserGet(store, name);
  DIR *d = opendir(value);
  if (d == nullptr) {
    fprintf(stderr, "Directory must exist : %s = %s\n", name, value);
    ExitProcess(1);
  }
  closedir(d);
}

void ParamParserAssertInteger(param_t **store, const char *name) {
  ParamParserAssertDefined(store, name);
  const char *value = ParamParserGet(store, name);
  // Read the leading integer, write it back and compare: only the canonical text
  // survives the round trip (a '+', a leading zero or blank, "-0", a decimal part or
  // anything trailing all change it).
  errno = 0;
  char *end = nullptr;
  long n = strtol(value, &end, 10);
  bool ok = end != value && errno == 0 && n >= INT32_MIN && n <= INT32_MAX;
  if (ok) {
    char canonical[32];
    snprintf(canonical, sizeof(canonical), "%ld", n);
    ok = strcmp(canonical, value) == 0;
  }
  if (!ok) {
    fprintf(stderr, "Integer expected for parameter : %s = %s\n", name, value);
    Usage();
    ExitProcess(1);
  }
}

void ParamParserInitLof(char **lof) {
  for (int i = 0; i < PARAMPARSER_LOF_SLOTS; i++) lof[i] = nullptr;
}

void ParamParserDeleteListOfFiles(param_t ** /*store*/, char **lof) {
  for (int i = 0; i < PARAMPARSER_LOF_SLOTS; i++) {
    free(lof[i]);
    lof[i] = nullptr;
  }
}

int ParamParserGetListOfFiles(param_t **store, const char *name, char **lof) {
  // The first slot is emptied even when nothing is listed; its old name, if any, is
  // released with the others once the list is refilled.
  char *first = lof[0];
  lof[0] = nullptr;
  const char *value = ParamParserGet(store, name);
  if (value == nullptr || *value == '\0') return 0;

  char **names = nullptr;
  size_t n = ListFiles(value, &names);
  if (n > PARAMPARSER_LOF_SLOTS - 1) {
    fprintf(stderr,
            "Fatal error: too many files (%zu) for parameter %s = %s, at most %d can be "
            "listed\n",
            n, name, value, PARAMPARSER_LOF_SLOTS - 1);
    ExitProcess(1);
  }
  free(first);
  ParamParserDeleteListOfFiles(store, lof);
  if (n == 0) {
    fprintf(stderr, "Fatal error: no file found\n");
    ExitProcess(1);
  }
  // The list takes over the names; only the array that held them is released.
  for (size_t i = 0; i < n; i++) lof[i] = names[i];
  lof[n] = nullptr;
  free(names);
  return static_cast<int>(n);
}
