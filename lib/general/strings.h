// String helpers of the shared library: splitting a line at a separator and three
// substring tests. Texts are NUL-terminated; a null text is treated as absent.
#ifndef OVSIFT_GENERAL_STRINGS_H
#define OVSIFT_GENERAL_STRINGS_H

// Splits `text` into the maximal runs of characters other than `sep` (empty runs
// produce nothing) and stores a newly allocated copy of field f in fields[f], f from
// 0, releasing the string a slot already holds. Slots after the last field are left
// as they are. Returns the number of fields that were ended by a separator: a last
// field that runs to the end of the text is stored but not counted, so "a,b,c" gives
// 2 and "abc" gives 0. An empty or null text stores nothing and returns 0.
// The caller provides enough slots (one per field) and empties them with FreeSplit.
int Split(const char *text, int sep, char **fields);

// Releases the strings in fields[0..n-1] and sets those slots to null.
void FreeSplit(char **fields, int n);

// 1 when `text` ends with the non-empty `suffix`, else 0. An empty suffix gives 1
// only for an empty text; a null text or suffix gives 0.
int StrEndWith(const char *text, const char *suffix);

// The start of the last occurrence of `needle` in `text`, overlapping occurrences
// included ("aaaa", "aa" gives text + 2), or null when there is none. An empty needle
// gives the text's last character; a null needle or an empty or null text gives null.
char *StrRStr(const char *text, const char *needle);

// 1 when `text` begins with `prefix` (always for an empty prefix), else 0; a null
// prefix or text gives 0.
int StrStartWith(const char *text, const char *prefix);

#endif
