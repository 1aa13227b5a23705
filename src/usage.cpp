// The usage text of ovsift. The default values shown come from the option table,
// never from the parameter store (which may hold the user's values).
#include <cstdio>

#include "paramparser/paramparser.h"
#include "settings.h"

// Prints the short help of the command line on standard error: the mandatory options, the optional
// ones with their defaults, and the two ways to get anchor regions. The layout is one fixed format
// string, and each default is looked up by option name in the table when the text is printed, so a
// default changed there shows here without an edit.
void Usage(void) {
  // The arguments follow the conversions in the order of the text, so a line with a default that
  // is added or moved needs the same change in both. OptionDefault returns a double, hence the
  // casts for %d; a default of 97 under %.2f shows as 97.00. A name that is not in the table would
  // show as 0.
  fprintf(stderr,
          "\n"
          "Usage: ovsift --src fastafile --ovlin filename --ovlout filename\n"
          "\n"
          "Mandatory\n"
          "--src        fastafile (Falcon formatted fasta file: preads4falcon.fasta)\n"
          "--ovlin      overlap file (Falcon formatted overlap file: preads.ovl)\n"
          "--ovlout     filtered overlap file (Falcon formatted overlap file)\n"
          "\n"
          "Optional\n"
          "--minwing    integer          [%d]    minimum length of the wing\n"
          "--minovl     integer          [%d]    minimum length of the overlap\n"
          "--minseqlen  integer          [%d]    minimum length of the sequence\n"
          "--minpci     float            [%.2f]   minimum identity percentage of overlaps\n"
          "--deltapci   float            [%.2f]    maximum difference allowed between the best "
          "overlap and other overlaps (same sequence end)\n"
          "--slicex     float            [%.2f]    sequence coverage considered to identified "
          "the anchor regions (likely not repeated)\n"
          "\n"
          "Anchor regions (likely not repeated) can be read from a file\n"
          "--specificregions file        tabulated file (id start end)\n"
          "or computed based on the provided genomesize (warning: based on randomisation)\n"
          "--genomesize string           expected size in nucleotides (e.g: 120000000 of "
          "120000[Kk] or 120[Mm] or 0.120[Gg])\n"
          "--spemode    integer          [%d] 2: query and target must overlap the anchor "
          "region, 1: Q or T overlaps the anchor region\n"
          "Note: the feature is disable when neither specificregions nor genomesize parameters "
          "are specified\n"
          "\n"
          "\n",
          static_cast<int>(OptionDefault("minwing")), static_cast<int>(OptionDefault("minovl")),
          static_cast<int>(OptionDefault("minseqlen")), OptionDefault("minpci"),
          OptionDefault("deltapci"), OptionDefault("slicex"),
          static_cast<int>(OptionDefault("spemode")));
}
