// Plain and compressed file streams.
//
// Reading: a file whose first bytes are a gzip, bzip2, xz or zstd magic number is
// read through its decompressor, whatever its name; otherwise the name decides
// (".gz"/".GZ" gzip, ".bz2"/".bzip2" (and upper case) bzip2, ".xz"/".XZ" xz,
// ".zst"/".zstd" (and upper case) zstd), and anything else is read as it is. The
// name "-" is standard input. An input that is not a regular file (a pipe, a FIFO,
// standard input) has its first bytes peeked by a copy thread that then forwards
// every byte to the caller or to the decompressor; an input declared with
// StreamInputReadAgain is also copied, during its first reading, to a temporary file
// that every later GetStreamIn of the same name reads.
//
// Writing: the name decides the compression (as above). A file is written under a
// temporary name in its own folder and renamed to its name only by a successful
// CloseStream, so that a file under a final name is always complete; the temporary
// is removed on every failure, at exit and on SIGINT, SIGTERM and SIGHUP
// (general/tempfiles.h). An existing target that is not a regular file (a device, a
// FIFO) is written directly; "-" is standard output.
//
// Compression programs (general/compression.h) run as child processes connected by
// pipes; they are started without a shell and never see the file name. Their exit
// status is always checked. gzip may instead be read in process, by a reader that the
// program registers (StreamSetGzipReader).
//
// Every failure ends the process with status 1 and a message that names the file
// and gives the system's reason: a file that cannot be opened or created, a program
// that cannot be started or that ends with a non-zero status (checked by
// CloseStream), a read or write error.
#ifndef OVSIFT_GENERAL_STREAMS_H
#define OVSIFT_GENERAL_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Compression kind of a file name: 0 plain, 1 gzip, 2 bzip2, 3 xz, 4 zstd. The
// extension is the text from the last '.' of the whole name; mixed-case forms are
// plain.
int GetExtension(const char *name);

// A readable stream on the (possibly compressed) file. Never returns on failure.
FILE *GetStreamIn(const char *name);

// A writable stream for the file (compressing by name). Never returns on failure.
FILE *GetStreamOut(const char *name);

// Closes a stream opened by GetStreamIn/GetStreamOut with the same name: flushes,
// closes, waits for the program and the copy thread, and renames an output to its
// name. Returns 0; ends the process with status 1 when a read or write error
// occurred or the program failed (an output's temporary file is removed then).
int CloseStream(const char *name, FILE *stream);

// Writes `len` bytes to an output stream; ends the process with status 1 and a
// message naming `name` when the write fails.
void StreamWrite(FILE *stream, const char *name, const void *data, size_t len);

// Declares that the input `name` will be opened more than once. When it turns out
// not to be a regular file (or is "-"), its first GetStreamIn copies it to a
// temporary file in `folder` ("" for the current folder), with a note on standard
// error, and every later GetStreamIn of `name` reads that copy. The copy is removed
// at exit and on SIGINT, SIGTERM and SIGHUP. When it is a regular file, every later
// GetStreamIn checks that it is still the file first opened, with the same size and
// modification time, and ends the process with status 1 otherwise: later readings
// may rely on what the first one checked.
void StreamInputReadAgain(const char *name, const char *folder);

// Whether `name` is read through a copy thread: "-", or a file that exists and is
// not a regular file (pipe, FIFO, device). Never opens the file.
bool StreamIsReadOnce(const char *name);

// How far the raw input behind a stream opened by GetStreamIn has been read: bytes of
// the file as stored (compressed bytes for compressed input) and the file's size, 0
// when not known (a pipe).
void StreamRawProgress(FILE *stream, uint64_t *done, uint64_t *total);

// An in-process gzip decompressor that GetStreamIn prefers to the programs: open(fd,
// name) returns a stream of the decompressed data of fd that owns fd; `label` names
// it in the note ("Note: decompressing NAME with <label>"). Null, the default, leaves
// gzip to the programs.
struct gzipopener_t {
  FILE *(*open)(int fd, const char *name);
  const char *label;
};
void StreamSetGzipReader(const gzipopener_t *reader);

// How an input stream decompresses: not at all, by a program running behind it, or
// in process, its reads doing the work on the reading thread. Either way of
// decompressing takes a processor that the reader may count among those it uses.
enum streamdecomp_t { STREAM_NOT_COMPRESSED, STREAM_BY_PROGRAM, STREAM_IN_PROCESS };
streamdecomp_t StreamDecompression(FILE *stream);

// The file descriptor of an input stream that reads a regular file as it is (no
// program, no copy thread), for readers that read parts of it with pread; -1
// otherwise. The descriptor stays the stream's: CloseStream closes it.
int StreamPlainFd(FILE *stream);

#endif
