/*
 * Describes a run's overlap input and settles its text format. ResolveOverlapInput, or FalconFile
 * for a single file, fills an ovlinput_t with paths in reading order; FindOverlapFormat then
 * samples the pieces and sets the format. OverlapInputNote and OverlapExtension go by that field,
 * which stays at its FALCON default until then.
 */
#include "ovlinput.h"

#include <cstdio>
#include <cstring>

#include "general/streams.h"
#include "general/system.h"
#include "ovlfile.h"
#include "paf.h"
#include "piecelist.h"

namespace {

// The first line of a piece that is not blank, at most the longest accepted line;
// empty for a piece without one.
std::string FirstLine(const std::string &path) {
  FILE *in = GetStreamIn(path.c_str());
  std::string line;
  char buf[4096];
  bool found = false;
  while (!found && fgets(buf, sizeof buf, in) != nullptr) {
    line += buf;
    // fgets gives at most 4095 bytes at a time: a 10000-byte line arrives as 4095, 4095 and 1810,
    // joined here until its line feed comes or it passes kMaxOverlapLine.
    if (line.empty() || (line.back() != '\n' && line.size() <= kMaxOverlapLine)) continue;
    if (line.back() == '\n') line.pop_back();
    if (line.find_first_not_of(" \t\r") != std::string::npos) {
      found = true;
    } else {
      line.clear();
    }
  }
  // A piece read only in part: the stream layer takes its decompressor's end at the
  // cut for what it is.
  CloseStream(path.c_str(), in);
  // A last line without a line feed ends the loop with found still false; its text is kept unless
  // blank.
  if (!found && line.find_first_not_of(" \t\r\n") == std::string::npos) line.clear();
  return line;
}

}  // namespace

ovlinput_t FalconFile(const char *path) {
  ovlinput_t in;
  in.name = path;
  in.pieces.push_back(path);
  return in;
}

ovlinput_t ResolveOverlapInput(const char *ovlin, int32_t endslack) {
  ovlinput_t in;
  in.name = ovlin;
  in.endslack = endslack;
  std::string list;
  if (IsPieceList(ovlin, &list)) {
    in.list = true;
    for (const piece_t &p : ReadPieceList(list)) in.pieces.push_back(p.path);
  } else {
    in.pieces.push_back(ovlin);
  }
  return in;
}

void FindOverlapFormat(ovlinput_t *in, const char *forced) {
  if (forced != nullptr) {
    // Any forced value but "paf" means FALCON, and no piece is opened.
    in->format = strcmp(forced, "paf") == 0 ? OVLFORMAT_PAF : OVLFORMAT_FALCON;
    return;
  }
  int found = -1;
  size_t first = 0;
  for (size_t k = 0; k < in->pieces.size(); k++) {
    const std::string line = FirstLine(in->pieces[k]);
    if (line.empty()) continue;
    const int format = IsPafLine(line.data(), line.size()) ? OVLFORMAT_PAF : OVLFORMAT_FALCON;
    if (found < 0) {
      found = format;
      first = k;
    } else if (format != found) {
      // Indexed by ovlformat_t, so the order must follow the enum's values.
      const char *kNames[] = {"FALCON's overlap format", "PAF"};
      fprintf(stderr,
              "ovsift/FATAL error: the overlap files listed in >%s< are not of one format: >%s< "
              "is %s, >%s< is %s\n",
              in->name.c_str() + (in->name[0] == '@' ? 1 : 0), in->pieces[first].c_str(),
              kNames[found], in->pieces[k].c_str(), kNames[format]);
      fprintf(stderr, "Reason: give the pieces of one format, or --ovlformat to read them all as one\n");
      ExitProcess(1);
    }
  }
  // When every piece is blank, found is still -1 and the input counts as FALCON.
  in->format = found == OVLFORMAT_PAF ? OVLFORMAT_PAF : OVLFORMAT_FALCON;
}

std::string OverlapInputNote(const ovlinput_t &in) {
  const char *format = in.format == OVLFORMAT_PAF ? "PAF records" : "FALCON overlap lines";
  // Holds the fixed wording only; the name is appended as a std::string, so a long path is not
  // cut.
  char text[256];
  if (in.list)
    snprintf(text, sizeof text, "Note: overlaps read as %s from the %zu files listed in >", format,
             in.pieces.size());
  else
    snprintf(text, sizeof text, "Note: overlaps read as %s from >", format);
  return text + (in.list && in.name[0] == '@' ? in.name.substr(1) : in.name) + "<";
}

const char *OverlapExtension(const ovlinput_t &in) {
  return in.format == OVLFORMAT_PAF ? ".paf" : ".ovl";
}
