// Reading gzip data in process, with the ISA-L library's inflate: no program, and no
// pipe between it and the reader, so no copies through the kernel. Registered with
// the stream layer (StreamSetGzipReader) by the filter at its start.
//
// Every member of a multi-member file (as bgzip and pigz write) is read, and each
// member's CRC-32 and length are checked. Damaged data, a truncated member, or bytes
// after the last member that begin no member end the process with status 1 and a
// message naming the file and what is wrong, never a short input:
//   GetStreamIn/FATAL error: >ISA-L inflate< failed on file >NAME< (<what>)
// When a reader stops before the end (at garbage that damaged data can yield, say)
// and the process exits, the rest of each open stream is read, for up to a second, to
// find such damage; when found it is reported on a line "Reason: >ISA-L inflate<
// failed on file >NAME< (<what>)".
#ifndef OVSIFT_GZIPREADER_H
#define OVSIFT_GZIPREADER_H

#include <cstdio>

// A stream of the decompressed data read from `fd` (a file or a pipe, from its
// current offset); the stream owns the descriptor and closes it at fclose. `name` is
// the file as messages show it. Failures end the process.
FILE *OpenGzipReader(int fd, const char *name);

// Makes the stream layer read gzip inputs with OpenGzipReader, unless the
// environment variable OVSIFT_GZIP is "program" (then the programs read them).
void UseGzipReader();

// For a reader that reads ahead of the data it has checked (a reading pass's blocks
// are read before the blocks before them are committed): damage met by a read of
// `stream` (from OpenGzipReader; any other stream is left as it is) then fails that
// read (ferror, EIO) in place of ending the process, and GzipReportFault reports it
// with the message above and ends the process, when the reader comes to it.
void GzipDeferFaults(FILE *stream);
void GzipReportFault(FILE *stream);  // returns when no damage waits

// The rest of `stream` is not looked at for damage when the process exits: a stream
// read ahead, whose data the fault that ends the process does not come from.
void GzipLeaveAtExit(FILE *stream);

#endif
