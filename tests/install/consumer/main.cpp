// A small program that links the installed library: parameter store, string
// helpers and an aligner, through the installed headers.
#include <cstdio>

#include "general/strings.h"
#include "generalbioinfo/pairwise.h"
#include "paramparser/paramparser.h"

void Usage(void) { fprintf(stderr, "usage: consumer --name x\n"); }

int main(int argc, char **argv) {
  param_t *store = nullptr;
  char specstring[] = "help name=s";
  ParamParserInit(&store, argc, argv, specstring);
  ParamParserAssertDefined(&store, "name");
  hsp_t h;
  int found = PairwiseMatchUngapped("ACGT", "acgt", &h, nullptr);
  printf("%s %d %d %s\n", ParamParserGet(&store, "name"), found, h.len,
         StrEndWith("a.fasta", ".fasta") ? "yes" : "no");
  return 0;
}
