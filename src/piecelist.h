// Lists of overlap files ("pieces"): "--ovlin @LIST" and "--ovlin LIST.fofn" name a
// text file that holds one path a line. Relative paths are taken from the list's
// folder; blank lines (white space only) and lines beginning with '#' are skipped.
// The pieces are read in list order as if concatenated.
#ifndef OVSIFT_PIECELIST_H
#define OVSIFT_PIECELIST_H

#include <string>
#include <vector>

// One piece of a list.
struct piece_t {
  std::string path;  // as given, or joined to the list's folder when relative
  long long line;    // its line in the list
};

// Whether an --ovlin value names a list: "@LIST" (*list is LIST) or a name ending
// in ".fofn" (*list is the value).
bool IsPieceList(const std::string &value, std::string *list);

// Reads the list `list` and returns its pieces in order. Ends the process with
// status 1 and a message naming the list, and the line for a fault of a line, when
// the list cannot be read, names no piece, or has a line that holds a zero byte,
// or names "-", another list (IsPieceList) or a piece that does not exist, is not a
// regular file or named pipe, or cannot be opened for reading.
std::vector<piece_t> ReadPieceList(const std::string &list);

#endif
