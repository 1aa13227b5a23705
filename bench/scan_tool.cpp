// Reads an overlap file once and scans every line, either with ovsift's scanner or
// with the C library's sscanf and the classic 13-field format; prints the lines per
// second. Both use the same line reader, so the difference is the scan alone.
//
// usage: scan_tool scan|sscanf FILE
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "general/linereader.h"
#include "general/streams.h"
#include "ovlfile.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s scan|sscanf FILE\n", argv[0]);
    return 2;
  }
  const bool hand = strcmp(argv[1], "scan") == 0;
  FILE *in = GetStreamIn(argv[2]);
  linereader_t r;
  LineReaderInit(&r, in, "scan_tool", argv[2], kMaxOverlapLine);
  std::string copy;
  long long lines = 0, checksum = 0;
  auto t0 = std::chrono::steady_clock::now();
  const char *line;
  size_t len;
  while (LineReaderNext(&r, &line, &len) == LINE_OK) {
    if (hand) {
      ovlline_t o;
      const char *why;
      if (ScanOverlapLine(line, len, &o, &why) == OVL_OK) checksum += o.qid + o.pci + o.qend;
    } else {
      copy.assign(line, len);  // sscanf needs a terminated string
      int a, b, c, qs, qe, ql, ts, te, tl;
      short s1, s2;
      float f;
      char type[112];
      if (sscanf(copy.c_str(), "%d %d %d %f %hd %d %d %d %hd %d %d %d %s", &a, &b, &c, &f, &s1,
                 &qs, &qe, &ql, &s2, &ts, &te, &tl, type) == 13)
        checksum += a + static_cast<short>(f * 100) + qe;
    }
    lines++;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  LineReaderDone(&r);
  CloseStream(argv[2], in);
  printf("%s %lld lines %.3f s %.0f lines/s checksum %lld\n", argv[1], lines, secs, lines / secs,
         checksum);
  return 0;
}
