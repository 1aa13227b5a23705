// The run as one HTML page (--webpage FILE), for a person to look at: the outcome,
// the command line, the settings and inputs, the input's accounting (the FASTA reads
// and every overlap line by what the load did with it), the stages with the reads
// and overlaps held after each, the outputs, the removed reads by stage and rule, and
// the distributions at loading and in the final output with the thresholds marked.
//
// The page stands alone: its charts are inline SVG (charts.h) and its style sheet is
// in the page; it holds no script and names no file or address outside itself, so it
// shows the same from a mail attachment, an archive or a cluster's file browser.
// Every text from the input or the command line (file names, words) is escaped.
#ifndef OVSIFT_HTMLPAGE_H
#define OVSIFT_HTMLPAGE_H

#include <string>

#include "report.h"

// The option that names the page file (valued).
#define OVSIFT_PAGE_OPTION "webpage"

// The page's text, from the same facts as the JSON report.
std::string HtmlPage(const report_t &r, const reportrun_t &run);

#endif
