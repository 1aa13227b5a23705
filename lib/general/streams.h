// Plain and compressed file streams. The file name alone decides: ".gz"/".GZ" go
// through gzip, ".bz2"/".bzip2" (and upper case) through bzip2, ".xz"/".XZ" through
// xz; anything else is an ordinary file. Compression programs run as child
// processes connected by a pipe; they are started without a shell and never see the
// file name (the file is opened here and handed over as standard input or output).
//
// Every failure ends the process with status 1 and a message that names the file:
// a file that cannot be opened, a compression program that cannot be started or
// that ends with a non-zero status (checked by CloseStream), a read or write error.
#ifndef OVSIFT_GENERAL_STREAMS_H
#define OVSIFT_GENERAL_STREAMS_H

#include <cstddef>
#include <cstdio>

// Compression kind of a file name: 0 plain, 1 gzip, 2 bzip2, 3 xz. The extension is
// the text from the last '.' of the whole name; mixed-case forms are plain.
int GetExtension(const char *name);

// A readable stream on the (possibly compressed) file. Never returns on failure.
FILE *GetStreamIn(const char *name);

// A writable stream that creates or truncates the file (compressing by name).
// Never returns on failure.
FILE *GetStreamOut(const char *name);

// Closes a stream opened by GetStreamIn/GetStreamOut with the same name: flushes,
// closes, and for a compressed kind waits for the program. Returns 0; ends the
// process with status 1 when a read or write error occurred or the program failed.
int CloseStream(const char *name, FILE *stream);

// Writes `len` bytes to an output stream; ends the process with status 1 and a
// message naming `name` when the write fails.
void StreamWrite(FILE *stream, const char *name, const void *data, size_t len);

#endif
