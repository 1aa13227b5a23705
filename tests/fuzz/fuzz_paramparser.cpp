// The parameter store against a model of its rules. The first line of the input is
// the parameter list (words such as "src=s"), every further line one command-line
// word (after the program name; a word ends at a NUL byte, as a C string would). The
// model registers the names and parses the words by the same rules; the store must
// end with the same names, types and values in registration order, or end the
// process with the same status and message. The store's other operations are then
// checked on the parsed store.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "paramparser/paramparser.h"
#include "paramparser/paramparser_checks.h"

namespace {

struct param_model_t {
  std::string name;
  char type;
  bool defined;
  std::string value;
};

struct model_t {
  std::vector<param_model_t> params;  // registration order
  bool exits;
  int status;
  std::string message;  // the whole standard error of the parse
};

std::string g_usage;  // the usage text, as Usage() writes it

param_model_t *Find(model_t &m, const std::string &name) {
  for (param_model_t &p : m.params)
    if (p.name == name) return &p;
  return nullptr;
}

model_t Model(const std::string &params, const std::vector<std::string> &words) {
  model_t m;
  m.exits = false;
  m.status = 0;
  auto end = [&](int status, const std::string &message) {
    m.exits = true;
    m.status = status;
    m.message += message;
    return m;
  };
  // Registration: tokens between runs of spaces; '=' reads as a blank inside a token;
  // the name is its first blank-free word, the type the next non-blank character.
  for (size_t i = 0; i < params.size();) {
    if (params[i] == ' ') {
      i++;
      continue;
    }
    size_t j = params.find(' ', i);
    if (j == std::string::npos) j = params.size();
    std::string tok = params.substr(i, j - i);
    i = j;
    if (tok.size() > 4999)
      return end(1, "ParamParser: token of the specification string longer than 4999 characters: " +
                        tok.substr(0, 40) + "...\n");
    for (char &c : tok)
      if (c == '=') c = ' ';
    size_t a = tok.find_first_not_of(' ');
    if (a == std::string::npos) continue;  // no name at all: nothing registered
    size_t b = tok.find(' ', a);
    std::string name = tok.substr(a, b == std::string::npos ? std::string::npos : b - a);
    char type = '_';
    if (b != std::string::npos) {
      size_t c = tok.find_first_not_of(' ', b);
      if (c != std::string::npos) type = tok[c];
    }
    if (Find(m, name) != nullptr) return end(1, "ParamParser: parameter " + name + " is registered twice\n");
    m.params.push_back({name, type, false, ""});
  }
  // The words: options with one or more dashes; "--name=value" reads as the two words
  // "--name" and "value" (cut at the first '='); every parameter whose name begins
  // with the key is a match, a valued match without a following word is an error at
  // once, more than one match is ambiguous, and only a single match takes its value.
  // The option word before the current one and what it set: a fault's reason line
  // tells them.
  std::string prev_word, prev_name, prev_value;
  bool prev_flag = false;
  std::string pending;
  bool has_pending = false;
  for (size_t i = 0; has_pending || i < words.size();) {
    std::string w;
    if (has_pending) {
      w = pending;
      has_pending = false;
    } else {
      w = words[i++];
    }
    if (w.empty() || w[0] != '-') {
      std::string reason;
      if (prev_word.empty())
        reason = ">" + w + "< is not an option: every word is an option, beginning with a dash, or "
                 "the value that follows an option";
      else if (prev_name.empty())
        reason = ">" + w + "< follows >" + prev_word + "<, which names no option and was skipped, "
                 "so no option takes >" + w + "< as its value";
      else if (prev_flag)
        reason = ">" + w + "< follows --" + prev_name + ", which takes no value";
      else
        reason = ">" + w + "< follows --" + prev_name + " " + prev_value + ", and each option takes one value";
      return end(1, "Error parsing parameter >" + w +
                        "<. ParamParser manages parameters a la getopt only\nReason: " + reason + "\n");
    }
    std::string optword = w;
    size_t eq = w.find('=');
    if (eq != std::string::npos) {
      optword = w.substr(0, eq);
      pending = w.substr(eq + 1);
      has_pending = true;
    }
    size_t dash = optword.find_first_not_of('-');
    std::string key = dash == std::string::npos ? std::string() : optword.substr(dash);
    const bool has_next = has_pending || i < words.size();
    const std::string next = has_pending ? pending : (i < words.size() ? words[i] : std::string());
    int matches = 0;
    param_model_t *match = nullptr;
    std::vector<std::string> names;
    for (param_model_t &p : m.params) {
      if (p.name.compare(0, key.size(), key) != 0) continue;
      if (matches++ == 0) match = &p;
      names.push_back(p.name);
      if (p.type != '_' && !has_next)
        return end(1, "Error: can't get the expected value of parameter " + key + " (" + p.name +
                          ")\nReason: >" + optword + "< selects --" + p.name +
                          ", which takes a value, but no word follows it\n");
    }
    if (matches > 1) {
      std::string reason;
      if (key.empty()) {
        reason = ">" + optword + "< holds no name after its dashes, so it matches every option";
      } else {
        std::string list;
        for (size_t k = 0; k < names.size(); k++)
          list += (k == 0 ? "--" : k + 1 == names.size() ? " and --" : ", --") + names[k];
        reason = ">" + optword + "< begins the names of " + list +
                 "; write enough of the name to tell them apart";
      }
      return end(1, "Error: ambiguous parameter " + key + "\nReason: " + reason + "\n");
    }
    prev_word = optword;
    if (matches == 0) {
      prev_name.clear();
      continue;
    }
    const bool flag = match->type == '_';
    match->defined = true;
    match->value = flag ? "1" : next;
    prev_name = match->name;
    prev_value = match->value;
    prev_flag = flag;
    if (!flag) {
      if (has_pending)
        has_pending = false;
      else
        i++;
    }
  }
  param_model_t *help = Find(m, "help");
  if (help != nullptr && help->defined) return end(0, g_usage);
  return m;
}

std::string ShowStore(param_t *store) {
  std::string s;
  for (param_t *p = store; p != nullptr; p = static_cast<param_t *>(p->hh.next))
    s += std::string(p->name) + ":" + p->type + "=" + (p->value ? ">" + std::string(p->value) + "<" : "(none)") + " ";
  return s;
}

std::string ShowModel(const model_t &m) {
  std::string s;
  for (const param_model_t &p : m.params)
    s += p.name + ":" + p.type + "=" + (p.defined ? ">" + p.value + "<" : "(none)") + " ";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (g_usage.empty()) g_usage = fuzz::Run([] { Usage(); }).err;
  std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  for (size_t at = 0; at <= text.size();) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(at, end - at);
    lines.push_back(line.substr(0, line.find('\0')));  // a C string ends at its NUL
    at = end + 1;
  }
  std::string params = lines[0];
  std::vector<std::string> words(lines.begin() + 1, lines.end());
  if (!words.empty() && words.back().empty() && text.back() == '\n') words.pop_back();

  std::vector<char *> argv;
  std::string prog = "prog";
  argv.push_back(&prog[0]);
  for (std::string &w : words) argv.push_back(&w[0]);
  std::vector<char> paramsbuf(params.begin(), params.end());
  paramsbuf.push_back('\0');
  int argc = static_cast<int>(argv.size());
  // The model reads copies: the store may keep pointers into nothing it was given.
  model_t want = Model(params, words);

  param_t *store = nullptr;
  fuzz::outcome_t got =
      fuzz::Run([&] { ParamParserInit(&store, argc, argv.data(), paramsbuf.data()); });
  fuzz::ReleaseAfterExit();
  std::string input = "input >" + fuzz::Show(text) + "<\n";
  if (got.exited != want.exits || got.status != want.status || got.err != want.message)
    fuzz::Fail(input + "store: " + (got.exited ? "ended with status " + std::to_string(got.status) : std::string("returned")) +
               ", message >" + fuzz::Show(got.err) + "<\nmodel: " +
               (want.exits ? "ends with status " + std::to_string(want.status) : std::string("returns")) +
               ", message >" + fuzz::Show(want.message) + "<");
  if (got.exited) return 0;  // the store was released with everything else of the call
  if (ShowStore(store) != ShowModel(want))
    fuzz::Fail(input + "store " + ShowStore(store) + "\nmodel " + ShowModel(want));

  // The other operations, on the parsed store.
  std::string missing = "no such parameter";
  for (const param_model_t &p : want.params) {
    if (p.name == missing) missing += "!";
    if (ParamParserIsDefined(&store, p.name.c_str()) != (p.defined ? 1 : 0))
      fuzz::Fail(input + "IsDefined(" + p.name + ") disagrees");
    const char *v = ParamParserGet(&store, p.name.c_str());
    if ((v != nullptr) != p.defined || (v != nullptr && p.value != v))
      fuzz::Fail(input + "Get(" + p.name + ") disagrees");
  }
  if (ParamParserGet(&store, missing.c_str()) != nullptr || ParamParserIsDefined(&store, missing.c_str()) != 0)
    fuzz::Fail(input + "an unregistered name has a value");
  fuzz::outcome_t settype = fuzz::Run([&] { ParamParserSetType(&store, missing.c_str(), 's'); });
  if (settype.exited || settype.err != "ParamParser SetType invalid on unset parameter : " + missing + "\n")
    fuzz::Fail(input + "SetType on an unregistered name: >" + settype.err + "<");
  // An undefined parameter fails its assertion (status 1, the usage text after the
  // message); a defined one passes.
  for (const param_model_t &p : want.params) {
    fuzz::outcome_t a = fuzz::Run([&] { ParamParserAssertDefined(&store, p.name.c_str()); });
    fuzz::ReleaseAfterExit();
    std::string message = p.defined ? "" : "Mandatory parameter undefined: " + p.name + "\n" + g_usage;
    if (a.exited == p.defined || (a.exited && a.status != 1) || a.err != message)
      fuzz::Fail(input + "AssertDefined(" + p.name + "): " + (a.exited ? "ended, status " + std::to_string(a.status) : std::string("returned")) +
                 ", message >" + fuzz::Show(a.err) + "<");
  }
  // Defaults keep values given on the command line and keep the registered type.
  for (param_model_t &p : want.params) {
    ParamParserSetUnlessDefined(&store, p.name.c_str(), "default");
    if (!p.defined) p.value = "default";
    p.defined = true;
  }
  ParamParserSetUnlessDefined(&store, missing.c_str(), "added");
  want.params.push_back({missing, '_', true, "added"});
  if (ShowStore(store) != ShowModel(want))
    fuzz::Fail(input + "after defaults: store " + ShowStore(store) + "\nmodel " + ShowModel(want));
  fuzz::outcome_t cli = fuzz::Run([&] { ParamParserPrintCli(&store, argc, argv.data(), stderr, "r1"); });
  std::string echo;
  for (char *w : argv) echo += std::string(w) + " ";
  echo += "\nRevision: r1\n";
  if (cli.err != echo) fuzz::Fail(input + "PrintCli wrote >" + fuzz::Show(cli.err) + "<");
  ParamParserDelete(&store);
  if (store != nullptr) fuzz::Fail(input + "the deleted store is not empty");
  return 0;
}
