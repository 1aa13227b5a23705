// Checks a run report (--report) against what the run left behind: its output files
// (line counts made here), its inputs (sizes), its standard error (the stage counts
// of the log and the summary lines), and the hand-worked reads and overlaps held
// after the last stage.
//
//   report_check REPORT STDERR READS OVERLAPS [EXTRA]
//
// EXTRA: overlap lines the final output holds beyond the overlaps of the table (an
// input line present twice is copied twice). Prints every mismatch; exit status 1
// when there is one.
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "settings.h"

using json = nlohmann::json;

namespace {

// Every check in main ends here: a mismatch sets this to 1, nothing sets it back, and main returns
// it as the exit status. A failed check therefore does not end the run, and one call lists all the
// mismatches it can reach; only bad usage, an unparsable report and stages that do not begin with
// loading return early.
int g_fail = 0;

// The two types may differ as long as == works between them and both can be written to a stream;
// flags print as 0 or 1. The value from the report usually goes first and the recomputed one
// second, which gives the "expected" wording its sense.
template <typename A, typename B>
void Expect(const A &actual, const B &expected, const std::string &what) {
  if (actual == expected) return;
  std::ostringstream s;
  s << "FAIL: " << what << ": " << actual << ", expected " << expected;
  puts(s.str().c_str());
  g_fail = 1;
}

// Splits on '\n' only, so a '\r' stays at the end of its line and callers must allow for it. A
// last line without a newline still counts and a final newline adds no empty line: "a\nb" and
// "a\nb\n" both give two lines. A file that cannot be opened gives no lines and no error, so it
// shows up as a wrong count in the caller.
std::vector<std::string> ReadLines(const std::string &path, bool *last_open = nullptr) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  if (last_open) *last_open = !text.empty() && text.back() != '\n';
  return lines;
}

// A marker is three dashes followed by nothing but blanks, tabs or '\r'. "---\r" passes, while
// "----" fails because its fourth character is a dash.
bool IsMarker(const std::string &line) {
  if (line.compare(0, 3, "---") != 0) return false;
  return line.find_first_not_of(" \t\r", 3) == std::string::npos;
}

// Goes by the name's suffix alone, never by the content. Besides checking the report, main uses
// the answer "none" to decide whether it can read an input as text and recount it.
std::string Compression(const std::string &name) {
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  if (ext == ".gz" || ext == ".GZ") return "gzip";
  if (ext == ".bz2" || ext == ".BZ2" || ext == ".bzip2" || ext == ".BZIP2") return "bzip2";
  if (ext == ".xz" || ext == ".XZ") return "xz";
  return "none";
}

// The progress-log label with which each stage begins.
std::string FirstLabel(const std::string &stage) {
  if (stage == "loading") return "LoadOverlaps";
  if (stage == "identity filter") return "CleanupBasedOnIdentity";
  if (stage == "redundant overlaps") return "TagRedundantHits";
  if (stage == "double-linked overlaps") return "RemoveDoubleLinked (keeping longest one)";
  if (stage == "wing check") return "InitWings";
  if (stage == "compaction") return "CompressListOfOverlaps";
  if (stage == "contained reads") return "RemoveContained";
  if (stage == "reciprocity") return "CleanupNoReciprocal";
  if (stage == "validation") return "ValidateOverlaps";
  // A stage missing from this list gets the search label "DATE ?: ". Unless a log line begins that
  // way, the search in main runs to the end of the log, and this stage and all later ones are
  // reported as not found. A new stage therefore needs its line here.
  return "?";
}

bool StartsWith(const std::string &s, const std::string &p) { return s.compare(0, p.size(), p) == 0; }

// The number after `prefix` on a line that begins with it, or -1.
long long After(const std::string &line, const std::string &prefix) {
  if (!StartsWith(line, prefix)) return -1;
  // Conversion stops at the first character that is not part of the number, so text after the
  // count does no harm. Callers take a result of 0 or more as "line present", which works because
  // the numbers read are counts.
  return atoll(line.c_str() + prefix.size());
}

// The overlap lines of a plain overlap file (blank and marker lines aside), split in
// their fields.
std::vector<std::vector<std::string>> OverlapLines(const std::string &path) {
  std::vector<std::vector<std::string>> out;
  for (const std::string &l : ReadLines(path)) {
    if (IsMarker(l) || l.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream in(l);
    std::vector<std::string> f;
    // Extraction splits on any run of white space, so tabs and blanks are equal here and a
    // trailing '\r' does not stick to the last field.
    for (std::string w; in >> w;) f.push_back(w);
    out.push_back(f);
  }
  return out;
}

// An identity as the filter keeps it: hundredths of a percent of the single-precision
// value, truncated; in percent.
double KeptIdentity(const std::string &field) {
  // The product is taken in single precision before the cut, because a double product could fall
  // on the other side of a whole number and land in another bin. "97.126" becomes about 9712.6, is
  // cut to 9712 and gives 97.12.
  return static_cast<int>(strtof(field.c_str(), nullptr) * 100.0f) / 100.0;
}

// Counts `values` into the bins that a histogram of the report gives (bin i from
// edges[i] up to edges[i + 1], that edge itself in the last bin when `closed`), and
// compares them, and those below and above, with the report's.
void CheckHistogram(const json &h, const std::vector<double> &values, bool closed,
                    const std::string &what) {
  // N edges bound N - 1 bins, so the report has to give at least two edges.
  const std::vector<double> edges = h.at("edges").get<std::vector<double>>();
  std::vector<long long> counts(edges.size() - 1, 0);
  long long below = 0, above = 0;
  for (double v : values) {
    if (v < edges.front()) {
      below++;
    } else if (v > edges.back() || (v == edges.back() && !closed)) {
      above++;
    } else {
      // The bound i + 2 < edges.size() stops the walk at the last bin, which is how a value equal
      // to the last edge stays inside when closed. With edges 0, 10, 20, the value 10 goes to bin
      // 1; 20 also goes to bin 1 when closed, and was counted above otherwise.
      size_t i = 0;
      while (i + 2 < edges.size() && v >= edges[i + 1]) i++;
      counts[i]++;
    }
  }
  // The total covers the values outside the edges too, so it is compared with the number of values
  // and not with the sum of the bins.
  Expect(h.at("total").get<long long>(), static_cast<long long>(values.size()), what + ": total");
  Expect(h.at("below").get<long long>(), below, what + ": below");
  Expect(h.at("above").get<long long>(), above, what + ": above");
  const std::vector<long long> got = h.at("counts").get<std::vector<long long>>();
  // Vectors cannot be written to the stream in Expect, so only the outcome of the comparison is
  // passed. A different number of bins fails as well.
  Expect(got == counts, true, what + ": counts by bin");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: report_check REPORT STDERR READS OVERLAPS [EXTRA]\n");
    return 2;
  }
  json j;
  try {
    std::ifstream in(argv[1]);
    // A report that cannot be opened reads as empty input, which is a parse error too and ends in
    // the same message.
    j = json::parse(in);
  } catch (const std::exception &e) {
    printf("FAIL: the report does not parse: %s\n", e.what());
    return 1;
  }
  // The log is kept whole because it is scanned several times: its first line for the command,
  // then the stage labels, the summary, the stop message and the "Explain: " lines.
  std::vector<std::string> log = ReadLines(argv[2]);
  const long long final_reads = atoll(argv[3]), final_overlaps = atoll(argv[4]);
  const long long extra = argc > 5 ? atoll(argv[5]) : 0;

  // The command line, as the log echoes it (each word followed by a blank).
  std::string echoed;
  for (const json &w : j.at("command_line")) echoed += w.get<std::string>() + " ";
  // An empty log is compared as an empty string, which gives a reported mismatch instead of an
  // access past the end.
  Expect(log.empty() ? std::string() : log[0], echoed, "command line");
  Expect(j.at("version").is_string(), true, "version is text");

  const json &set = j.at("settings");
  // Only the JSON types are tested here; the values of the thresholds are compared further down
  // with those marked in the histograms.
  Expect(set.at("minwing").is_number_integer(), true, "minwing is an integer");
  Expect(set.at("minovl").is_number_integer(), true, "minovl is an integer");
  Expect(set.at("minpci").is_number(), true, "minpci is a number");
  Expect(set.at("only-rbh").is_boolean(), true, "only-rbh is a flag");
  Expect(set.at("src").get<std::string>(), j.at("inputs").at(0).at("name").get<std::string>(),
         "src is the first input");
  // Every option that a run uses is among the settings (those accepted for
  // compatibility only, --help and --version aside).
  for (size_t k = 0; k < kOptionCount; k++) {
    // The loop runs over the program's own option table, so an option added there is required in
    // the report without a change here.
    const option_t &o = kOptions[k];
    const std::string name = o.name;
    if (o.kind == kOptIgnored || name == "help" || name == "version") continue;
    Expect(set.contains(name), true, "the option --" + name + " among the settings");
  }

  for (const json &in : j.at("inputs")) {
    std::string name = in.at("name");
    struct stat st;
    // The names are used as the report gives them, so relative ones need the check to run in the
    // directory of the original run. A file that is not there gets size -1, which no real byte
    // count equals.
    long long size = stat(name.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    Expect(in.at("bytes").get<long long>(), size, "bytes of " + name);
    Expect(in.at("compression").get<std::string>(), Compression(name), "compression of " + name);
  }

  // Outputs: lines and overlap lines counted here.
  long long final_output_overlaps = -1;
  for (const json &out : j.at("outputs")) {
    std::string name = out.at("name");
    std::vector<std::string> lines = ReadLines(name);
    long long overlaps = 0;
    for (const std::string &l : lines)
      if (!IsMarker(l)) overlaps++;
    Expect(out.at("lines").get<long long>(), static_cast<long long>(lines.size()),
           "lines of " + name);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ovl") == 0) {
      Expect(out.at("overlaps").get<long long>(), overlaps, "overlaps of " + name);
      // The last ".ovl" file in the report's order wins, so the final output has to be listed
      // after the intermediate ones. If there is none, the value stays -1 and the comparison with
      // the expected overlaps fails.
      final_output_overlaps = overlaps;
    }
  }

  // The input's accounting: every overlap line is counted once, and the loaded ones
  // are the loading stage's overlaps.
  const json &acc = j.at("overlap_lines");
  // The classes must not overlap and must leave nothing out. For example, 10 lines made of 1 end
  // marker, 1 blank, 2 set aside and 6 loaded add up to 10; a line counted under two rules would
  // give 11.
  long long counted = acc.at("neither_end").get<long long>() + acc.at("end_markers").get<long long>() +
                      acc.at("blank").get<long long>() + acc.at("loaded").get<long long>();
  for (const auto &rule : acc.at("set_aside").items()) counted += rule.value().get<long long>();
  Expect(counted, acc.at("lines").get<long long>(), "overlap lines accounted for");
  const std::string ovlin = set.at("ovlin");
  // ReadLines does not decompress, so the line count can be repeated only for a plain file.
  if (Compression(ovlin) == "none")
    Expect(acc.at("lines").get<long long>(), static_cast<long long>(ReadLines(ovlin).size()),
           "overlap lines read");

  // Stages: each against the log's counts and the summary lines of the stage table.
  // Every run loads.
  const json &stages = j.at("stages");
  // Everything below relies on this: the list is not empty for at(0) and back(), and a stage with
  // another name has a predecessor at stages[i - 1]. That is why the run ends here instead of
  // noting the mismatch and going on.
  if (stages.empty() || stages.at(0).at("name") != "loading") {
    printf("FAIL: the report's stages do not begin with loading\n");
    return 1;
  }
  Expect(stages.at(0).at("overlaps").get<long long>(), acc.at("loaded").get<long long>(),
         "loading: overlaps loaded");
  // Collecting starts at the header line and then takes every later "Summary: " line, so
  // summary[0] is the header and stage i is at summary[i + 1]. Summary lines before the header are
  // ignored.
  std::vector<std::string> summary;
  for (const std::string &l : log)
    if (StartsWith(l, "Summary: stage ") || (!summary.empty() && StartsWith(l, "Summary: ")))
      summary.push_back(l);
  size_t pos = 0;
  std::vector<size_t> starts;
  // The position only moves forward and steps past each match, so stages must appear in the log in
  // the report's order, and two stages of the same name match two successive labels. A label that
  // is not found leaves the position at the end of the log.
  for (const json &st : stages) {
    std::string label = "DATE " + FirstLabel(st.at("name")) + ": ";
    while (pos < log.size() && !StartsWith(log[pos], label)) pos++;
    starts.push_back(pos);
    if (pos < log.size()) pos++;
  }
  for (size_t i = 0; i < stages.size(); i++) {
    const json &st = stages[i];
    std::string name = st.at("name");
    long long reads = st.at("reads"), overlaps = st.at("overlaps");
    if (starts[i] >= log.size()) {
      printf("FAIL: stage %s not found in the log\n", name.c_str());
      g_fail = 1;
      continue;
    }
    // A stage owns the log lines from its label up to the next stage's label. When the next one
    // was not found, its start is log.size() and the range simply runs to the end.
    size_t end = i + 1 < stages.size() ? starts[i + 1] : log.size();
    // Here -1 means that the line did not occur in this stage's range. When a line occurs more
    // than once, the last one counts.
    long long sequences = -1, loaded = -1, unexpected = -1, contained = -1;
    for (size_t k = starts[i]; k < end; k++) {
      long long v;
      if ((v = After(log[k], "# sequences=")) >= 0) sequences = v;
      if ((v = After(log[k], "# ovl loaded: ")) >= 0) loaded = v;
      if ((v = After(log[k], "# unexpected format: ")) >= 0) unexpected = v;
      if ((v = After(log[k], "# contained+nearly contained sequences (removed): ")) >= 0)
        contained = v;
    }
    if (name == "loading") {
      Expect(overlaps, loaded - unexpected, "loading: loaded less unexpected");
      // There is no stage before loading to take a difference from, so the report must hold null
      // and not 0.
      Expect(st.at("reads_removed").is_null(), true, "loading: nothing removed");
    } else {
      // Both removal counts are differences between neighbouring stages: 120 reads before and 100
      // now must be reported as 20 removed.
      const json &before = stages[i - 1];
      Expect(st.at("reads_removed").get<long long>(), before.at("reads").get<long long>() - reads,
             name + ": reads removed");
      Expect(st.at("overlaps_removed").get<long long>(),
             before.at("overlaps").get<long long>() - overlaps, name + ": overlaps removed");
    }
    if (name == "contained reads") Expect(st.at("reads_removed").get<long long>(), contained, name);
    // This stage may drop overlaps but must keep every read.
    if (name == "double-linked overlaps") Expect(st.at("reads_removed").get<long long>(), 0LL, name);
    // A stage whose range has no "# sequences=" line is skipped here, and so are the three named
    // stages even if they have one.
    if (sequences >= 0 && name != "loading" && name != "double-linked overlaps" &&
        name != "contained reads")
      Expect(reads, sequences, name + ": reads against \"# sequences=\"");
    // The summary line of the stage (after the header line).
    std::vector<std::string> cells;
    if (i + 1 < summary.size()) {
      // 9 is the length of "Summary: ", so the first cell is the first word of the stage name.
      std::istringstream words(summary[i + 1].substr(9));
      std::string w;
      while (words >> w) cells.push_back(w);
    }
    // A line needs at least one word of name and four columns after it.
    if (cells.size() < 5) {
      printf("FAIL: no summary line for stage %s\n", name.c_str());
      g_fail = 1;
      continue;
    }
    std::string text;
    // Names differ in their number of words, so the columns are counted from the right and all
    // before the last four is the name. "identity filter" followed by four columns makes 6 cells:
    // cells 0 and 1 join into the name, cell 2 holds the reads and cell 3 the overlaps. The last
    // two columns are not compared.
    for (size_t c = 0; c + 4 < cells.size(); c++) text += (c ? " " : "") + cells[c];
    Expect(text, name, "summary line " + std::to_string(i + 1) + " names the stage");
    Expect(atoll(cells[cells.size() - 4].c_str()), reads, name + ": summary reads");
    Expect(atoll(cells[cells.size() - 3].c_str()), overlaps, name + ": summary overlaps");
  }
  // The two numbers from the command line are the only expectations that do not come from the run
  // itself; the other checks mainly show that the report, log and files agree with each other.
  Expect(stages.back().at("reads").get<long long>(), final_reads, "reads after the last stage");
  Expect(stages.back().at("overlaps").get<long long>(), final_overlaps,
         "overlaps after the last stage");

  // The whole line must match, so a change to that message in the program has to be made here too,
  // or a stopped run is expected to say "finished".
  bool stopped = false;
  for (const std::string &l : log)
    if (l == "CompressListOfOverlaps/No sequence passes the cutoffs, I stop") stopped = true;
  Expect(j.at("outcome").get<std::string>(), std::string(stopped ? "stopped" : "finished"),
         "outcome");
  // A stopped run is asked for the stage where it stopped, and its final output is not counted.
  if (stopped) {
    Expect(j.at("stopped_at").get<std::string>(), stages.back().at("name").get<std::string>(),
           "stopped at the last stage");
  } else {
    Expect(final_output_overlaps, final_overlaps + extra, "overlap lines of the final output");
  }
  // These measurements change from run to run, so only their type and sign can be tested.
  for (const char *k : {"peak_memory_mb", "wall_seconds", "cpu_seconds"})
    Expect(j.at(k).is_number() && j.at(k).get<double>() >= 0, true, k);

  // With --explain: every event of a named read is one of the log's "Explain: "
  // lines, and a read is removed exactly when the report names the stage.
  if (j.contains("explain")) {
    std::vector<std::string> explained;
    for (const std::string &l : log)
      if (StartsWith(l, "Explain: ")) explained.push_back(l);
    long long events = 0;
    for (const json &r : j.at("explain")) {
      const std::string id = r.at("id");
      Expect(r.at("removed").get<bool>(), !r.at("stage").is_null(), "read " + id + ": removed with its stage");
      for (const json &e : r.at("events")) {
        events++;
        const std::string what = "by " + e.at("rule").get<std::string>();
        // The stage and read must open the line, while the rule and the values may stand anywhere
        // in it, so the wording between them is free to change.
        bool found = false;
        for (const std::string &l : explained)
          if (StartsWith(l, "Explain: " + e.at("stage").get<std::string>() + ": read " + id) &&
              l.find(what) != std::string::npos && l.find(e.at("values").get<std::string>()) != std::string::npos)
            found = true;
        Expect(found, true, "event in the log: read " + id + " " + what);
      }
      if (r.at("removed").get<bool>()) {
        const std::string verdict = "Explain: read " + id + ": removed at " + r.at("stage").get<std::string>() + ": ";
        bool found = false;
        for (const std::string &l : explained) found = found || StartsWith(l, verdict);
        Expect(found, true, "verdict in the log: read " + id);
      }
    }
    // An explain section without a single event would pass the loop above with nothing compared.
    Expect(events > 0, true, "explained events");
  }

  // With --removed: the table has a row for every read that the FASTA file holds or an
  // overlap line names and the final output does not, and none for a read it names;
  // the report counts the rows by stage and rule.
  if (!set.at("removed").is_null() && !stopped) {
    const std::string src = set.at("src");
    std::vector<std::string> rows = ReadLines(set.at("removed").get<std::string>());
    Expect(rows.empty() ? std::string() : rows[0], std::string("read\tstage\trule\tvalues\tpartner"),
           "removal table header");
    std::map<std::string, long long> bycause;
    std::set<long long> removed;
    // Row 0 is the header, so the data starts at 1 and the number of removed reads is rows.size()
    // - 1.
    for (size_t k = 1; k < rows.size(); k++) {
      std::vector<std::string> cells;
      std::istringstream in(rows[k]);
      // getline yields no cell after a final tab, so a row with an empty last column counts four
      // cells and fails. The partner column must always hold some text.
      for (std::string c; std::getline(in, c, '\t');) cells.push_back(c);
      Expect(cells.size(), static_cast<size_t>(5), "cells of row " + std::to_string(k));
      if (cells.size() != 5) continue;
      removed.insert(atoll(cells[0].c_str()));
      // Rows are counted under "stage/rule", the same key that is built from the report below.
      bycause[cells[1] + "/" + cells[2]]++;
    }
    Expect(static_cast<long long>(rows.size()) - 1, j.at("removed").at("reads").get<long long>(),
           "removed reads");
    long long counted_rows = 0;
    for (const json &st : j.at("removed").at("by_stage"))
      for (const auto &rule : st.at("rules").items()) {
        // Indexing the map creates a 0 for a cause without rows, so a rule that only the report
        // knows is compared with 0.
        Expect(bycause[st.at("stage").get<std::string>() + "/" + rule.key()], rule.value().get<long long>(),
               "rows of " + st.at("stage").get<std::string>() + "/" + rule.key());
        counted_rows += rule.value().get<long long>();
      }
    // The loop above looks up only the causes that the report names; a row with any other cause
    // shows up here, as a difference in the total.
    Expect(counted_rows, static_cast<long long>(rows.size()) - 1, "rows counted by stage and rule");
    if (Compression(src) == "none" && Compression(ovlin) == "none") {
      std::set<long long> named, kept;
      // Only headers with a digit right after '>' name a read here, and the number ends at the
      // first other character: ">12 x" gives 12.
      for (const std::string &l : ReadLines(src))
        if (StartsWith(l, ">") && l.size() > 1 && isdigit(static_cast<unsigned char>(l[1])))
          named.insert(atoll(l.c_str() + 1));
      for (const std::string &l : ReadLines(ovlin)) {
        std::istringstream in(l);
        long long q, t;
        // Both reads of a line count as named, even if the line was later set aside. Lines that do
        // not begin with two numbers, such as markers and blank lines, fail the extraction and add
        // nothing.
        if (in >> q >> t) named.insert({q, t});
      }
      std::string final_output;
      for (const json &out : j.at("outputs")) {
        const std::string name = out.at("name");
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ovl") == 0) final_output = name;
      }
      for (const std::string &l : ReadLines(final_output)) {
        std::istringstream in(l);
        long long q, t;
        if (in >> q >> t) kept.insert({q, t});
      }
      // Each count is 0 or 1, so the sum is 1 only when the read is in exactly one of the two
      // sets: 0 means that it was lost without a row, 2 that it was reported removed and still
      // written.
      for (long long id : named)
        Expect(removed.count(id) + kept.count(id), static_cast<size_t>(1),
               "read " + std::to_string(id) + " either in the final output or removed");
      for (long long id : removed) Expect(named.count(id), static_cast<size_t>(1), "removed read " + std::to_string(id) + " named by the input");
    }
  }
  // Histograms: their totals against the accounting and the stages; their bins
  // counted again here from the plain inputs and the final output.
  if (j.contains("histograms")) {
    const json &h = j.at("histograms");
    const json &load = h.at("loading");
    // The loading histograms also cover the lines that were set aside or are at neither end, so
    // their total is larger than the loaded overlaps whenever there are such lines.
    const long long lines = acc.at("lines").get<long long>() - acc.at("blank").get<long long>() -
                            acc.at("end_markers").get<long long>();
    Expect(load.at("identity").at("total").get<long long>(), lines, "loading identity: lines");
    Expect(load.at("overlap_length").at("total").get<long long>(), lines, "loading lengths: lines");
    Expect(load.at("read_length").at("total").get<long long>(), j.at("fasta").at("reads").get<long long>(),
           "loading read lengths: FASTA reads");
    // Each read has a 3' and a 5' end, and an end without overlaps still counts once, so the total
    // depends on the reads alone.
    Expect(load.at("overlaps_per_read_end").at("total").get<long long>(),
           2 * stages.at(0).at("reads").get<long long>(), "loading read ends: two per read");
    Expect(load.at("best_wing_per_read_end").at("total").get<long long>(),
           2 * stages.at(0).at("reads").get<long long>(), "loading wings: two per read");
    const json &fin = h.at("final");
    const long long reads = stages.back().at("reads"), overlaps = stages.back().at("overlaps");
    Expect(fin.at("identity").at("total").get<long long>(), overlaps, "final identity: overlaps");
    Expect(fin.at("overlap_length").at("total").get<long long>(), overlaps, "final lengths: overlaps");
    Expect(fin.at("read_length").at("total").get<long long>(), reads, "final read lengths: reads");
    Expect(fin.at("overlaps_per_read_end").at("total").get<long long>(), 2 * reads,
           "final read ends: two per read");
    Expect(fin.at("best_wing_per_read_end").at("total").get<long long>(), 2 * reads,
           "final wings: two per read");
    for (const char *point : {"loading", "final"}) {
      const std::string p = point;
      // The first threshold of each histogram must be the value of the setting that applies to it,
      // at loading as well as at the end.
      Expect(h.at(p).at("identity").at("thresholds").at(0).at("value").get<double>(),
             set.at("minpci").get<double>(), p + ": minpci marked");
      Expect(h.at(p).at("overlap_length").at("thresholds").at(0).at("value").get<long long>(),
             set.at("minovl").get<long long>(), p + ": minovl marked");
      Expect(h.at(p).at("read_length").at("thresholds").at(0).at("value").get<long long>(),
             set.at("minseqlen").get<long long>(), p + ": minseqlen marked");
      Expect(h.at(p).at("best_wing_per_read_end").at("thresholds").at(0).at("value").get<long long>(),
             set.at("minwing").get<long long>(), p + ": minwing marked");
    }
    auto check_lines = [&](const json &point, const std::string &path, const std::string &what) {
      std::vector<double> identity, length;
      for (const std::vector<std::string> &f : OverlapLines(path)) {
        // Fields 3, 5 and 6 are read below, but a line with fewer than 13 fields is left out
        // altogether; the totals then show whether the report counted it.
        if (f.size() < 13) continue;
        identity.push_back(KeptIdentity(f[3]));
        length.push_back(atof(f[6].c_str()) - atof(f[5].c_str()));
      }
      // Identities use a closed last bin, so a value equal to the top edge is still counted
      // inside; lengths equal to their top edge count as above.
      CheckHistogram(point.at("identity"), identity, true, what + " identity");
      CheckHistogram(point.at("overlap_length"), length, false, what + " overlap lengths");
    };
    if (Compression(ovlin) == "none") check_lines(load, ovlin, "loading");
    const std::string src = set.at("src");
    if (Compression(src) == "none") {
      std::vector<double> lengths;
      // A header opens an entry of length 0 and the lines after it add to that entry, so a record
      // without sequence counts as length 0 and lines before the first header are ignored. A
      // trailing '\r' is not a base: "ACGT\r" adds 4.
      for (const std::string &l : ReadLines(src)) {
        if (StartsWith(l, ">"))
          lengths.push_back(0);
        else if (!lengths.empty())
          lengths.back() += static_cast<double>(l.size() - (!l.empty() && l.back() == '\r'));
      }
      CheckHistogram(load.at("read_length"), lengths, false, "FASTA read lengths");
    }
    // With extra lines, the file holds more overlaps than the table from which the final
    // histograms are made, so the bins could not agree.
    if (!stopped && extra == 0) {
      for (const json &out : j.at("outputs")) {
        const std::string name = out.at("name");
        // A file with either ending is compared with the final histograms; the earlier outputs
        // hold overlaps that later stages removed.
        for (const std::string final_suffix : {".05.validated.ovl", ".02.reciprocal.ovl"})
          if (name.size() > final_suffix.size() &&
              name.compare(name.size() - final_suffix.size(), final_suffix.size(), final_suffix) == 0)
            check_lines(fin, name, "final");
      }
    }
  }

  if (g_fail == 0) puts("report ok");
  return g_fail;
}
