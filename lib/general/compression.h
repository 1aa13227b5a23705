// Compression formats and the programs that read and write them. A file's format is
// given by its first bytes (magic number) when they show one, else by its name; the
// program is the fastest one found on PATH that gives the same bytes:
//   gzip   igzip (ISA-L), pigz, gzip
//   bzip2  lbzip2, bzip2
//   xz     xz (multithreaded)
//   zstd   zstd
// Programs are started without a shell; the data always travels through their
// standard input and output.
#ifndef OVSIFT_GENERAL_COMPRESSION_H
#define OVSIFT_GENERAL_COMPRESSION_H

#include <cstddef>

// Format codes: 0 plain, 1 gzip, 2 bzip2, 3 xz, 4 zstd.
enum { COMP_PLAIN = 0, COMP_GZIP = 1, COMP_BZIP2 = 2, COMP_XZ = 3, COMP_ZSTD = 4 };

// Longest magic number: the bytes to look at before choosing.
const size_t kMagicBytes = 6;

// The format whose magic number begins `head` (the first `n` bytes of a file), or
// COMP_PLAIN.
int CompressionOfBytes(const unsigned char *head, size_t n);

// A program run: argv[0] is looked up on PATH; `text` is the command as messages
// show it ("pigz -dc").
struct compprogram_t {
  const char *argv[5];
  const char *text;
};

// The program that decompresses `kind` to standard output: the first of the
// format's programs found on PATH, else the last one (whose start then fails with
// ENOENT and is reported as such). PATH is searched once per format.
const compprogram_t *ChooseDecompressor(int kind);

// Forgets the programs chosen so far: the next choice searches PATH again.
void ForgetDecompressorChoices();

// The program that compresses standard input of `kind` to standard output.
const compprogram_t *ChooseCompressor(int kind);

// Whether an executable `program` is found on PATH.
bool ProgramOnPath(const char *program);

#endif
