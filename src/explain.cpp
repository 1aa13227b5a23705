#include "explain.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The overlaps of a list that the output keeps: those with a live partner.
unsigned LiveOverlaps(const seqovl_t *table, const ovllist_t *list) {
  const ovlwith_t *e = OvlData(list);
  unsigned n = 0;
  for (unsigned i = 0, count = OvlCount(list); i < count; i++)
    if (e[i].len > 0 && table[e[i].id].status != kRemoved) n++;
  return n;
}

const char *StageOf(const removals_t *r, uint8_t seq) {
  const size_t k = seq & kSeqMask;
  return k < r->stages.size() ? StageName(r->stages[k]) : "loading";
}

}  // namespace

std::string ExplainFormat(const char *fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  vsnprintf(&out[0], out.size(), fmt, ap);
  va_end(ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

bool ParseExplainList(const char *text, std::vector<int64_t> *ids, std::vector<std::string> *texts) {
  if (text == nullptr) return false;
  std::vector<int64_t> newids = *ids;
  std::vector<std::string> newtexts = *texts;
  const char *p = text;
  for (;;) {
    if (*p < '0' || *p > '9') return false;
    const char *start = p;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      int d = *p - '0';
      v = v > (INT64_MAX - d) / 10 ? INT64_MAX : v * 10 + d;
      p++;
    }
    bool seen = false;
    for (int64_t id : newids) seen = seen || id == v;
    if (!seen) {
      newids.push_back(v);
      newtexts.emplace_back(start, p);
    }
    if (*p == '\0') break;
    if (*p != ',') return false;
    p++;
  }
  ids->swap(newids);
  texts->swap(newtexts);
  return true;
}

void ParseExplainNames(const char *text, std::vector<std::string> *names) {
  for (const char *p = text; p != nullptr && *p != '\0';) {
    const char *comma = strchr(p, ',');
    const std::string name = comma != nullptr ? std::string(p, comma) : std::string(p);
    bool seen = name.empty();
    for (const std::string &n : *names) seen = seen || n == name;
    if (!seen) names->push_back(name);
    p = comma != nullptr ? comma + 1 : nullptr;
  }
}

std::string CauseText(const removals_t *r, const cause_t &c, const char *known_stage) {
  const ruleinfo_t &info = RuleInfo(static_cast<rule_t>(c.rule));
  const char *end = (c.seq & kEnd5) ? "5'" : "3'";
  std::string text;
  if (c.rule == RULE_END_NOT_LOADED)
    text = ExplainFormat("no overlap was loaded at its %s end: ", end);
  else if (c.seq & kEndCause)
    text = ExplainFormat("its %s end lost its last overlap: ", end);
  text += info.name;
  const char *stage = StageOf(r, c.seq);
  if (known_stage == nullptr || strcmp(stage, known_stage) != 0) text += ExplainFormat(" (%s)", stage);
  if (info.has_partner && c.partner >= 0) text += ", partner " + ReadLabel(r, c.partner);
  cause_t values = c;
  values.seq &= kSeqMask;  // the end is said above
  const std::string words = CauseValues(r, values);
  if (!words.empty()) text += ": " + words;
  return text;
}

void ExplainEventLine(const removals_t *r, const followed_t &f, const explainevent_t &e) {
  const ruleinfo_t &info = RuleInfo(static_cast<rule_t>(e.cause.rule));
  const std::string values = CauseValues(r, e.cause);
  if (e.overlap) {
    fprintf(r->log,
            "Explain: %s: read %s: overlap %s -> %s (%s's %c' end, len %d, identity %.2f) "
            "removed by %s%s%s\n",
            StageOf(r, e.seq), f.name.c_str(), ReadLabel(r, e.query).c_str(),
            ReadLabel(r, e.cause.partner).c_str(), ReadLabel(r, e.query).c_str(), e.end, e.len,
            e.pci / 100.0, info.name, values.empty() ? "" : ": ", values.c_str());
  } else {
    std::string partner;
    if (info.has_partner && e.cause.partner >= 0) partner = ", partner " + ReadLabel(r, e.cause.partner);
    fprintf(r->log, "Explain: %s: read %s removed by %s%s%s%s\n", StageOf(r, e.seq),
            f.name.c_str(), info.name, partner.c_str(), values.empty() ? "" : ": ", values.c_str());
  }
}

void ExplainLoad(const removals_t *r, const seqovl_t *table) {
  if (r->log == nullptr) return;
  for (const followed_t &f : r->followed) {
    if (!f.intable) continue;
    const seqovl_t &s = table[f.id];
    uint32_t total = 0;
    for (uint32_t n : f.load) total += n;
    const unsigned loaded = OvlCount(s.ovl3) + OvlCount(s.ovl5);
    total += loaded;
    std::string text = ExplainFormat("Explain: loading: read %s: %u line(s) with it as query, %u loaded",
                                     f.name.c_str(), total, loaded);
    const char *sep = "; set aside: ";
    for (int k = 0; k < kLoadRules; k++) {
      if (f.load[k] == 0) continue;
      const rule_t rule = static_cast<rule_t>(kFirstLoadRule + k);
      std::string words;
      if (rule == RULE_SHORT_QUERY && f.length >= 0) words = ExplainFormat("length=%d", f.length);
      const std::string setting = SettingWord(r, rule);
      if (!setting.empty()) words += (words.empty() ? "" : " ") + setting;
      text += ExplainFormat("%s%s %u%s%s%s", sep, RuleInfo(rule).name, f.load[k],
                            words.empty() ? "" : " (", words.c_str(), words.empty() ? "" : ")");
      sep = ", ";
    }
    fprintf(r->log, "%s\n", text.c_str());
  }
}

std::string VerdictText(const removals_t *r, const seqovl_t *table, uint32_t id) {
  const fate_t &f = r->fate[id];
  const seqovl_t &s = table[id];
  if (f.left == 0)
    return ExplainFormat("survived, with %u overlap(s) at its 3' end and %u at its 5' end",
                         LiveOverlaps(table, s.ovl3), LiveOverlaps(table, s.ovl5));
  const char *left = StageName(LeftAt(r, id));
  return ExplainFormat("removed at %s: %s", left, CauseText(r, f.end[0], left).c_str());
}

void ExplainVerdicts(const removals_t *r, const seqovl_t *table, const char *fasta) {
  if (r->log == nullptr) return;
  for (const followed_t &f : r->followed) {
    if (!f.infasta)
      fprintf(r->log, "Explain: read %s: not among the reads of the FASTA file >%s<\n",
              f.name.c_str(), fasta);
    if (!f.intable) continue;
    fprintf(r->log, "Explain: read %s: %s\n", f.name.c_str(),
            VerdictText(r, table, static_cast<uint32_t>(f.id)).c_str());
  }
}
