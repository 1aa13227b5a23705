// Lists of overlap files: which --ovlin values name one, the pieces in list order,
// and the faults named by list and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "piecelist.h"
#include "test_files.h"

namespace {

// The "@" counts only as the first character and is dropped from the path. The ".fofn" ending must
// come last and in lower case, and it stays in the path.
TEST(IsPieceList, AtSignOrFofnName) {
  struct {
    const char *value;
    bool list;
    const char *path;
  } cases[] = {
      {"@parts.txt", true, "parts.txt"},
      {"@/data/run 1/parts", true, "/data/run 1/parts"},
      {"ovl.fofn", true, "ovl.fofn"},
      {"dir/a.fofn", true, "dir/a.fofn"},
      {"preads.ovl", false, ""},
      {"a.fofn.gz", false, ""},
      {"a.FOFN", false, ""},
      {"x@y", false, ""},
      {"-", false, ""},
  };
  for (const auto &c : cases) {
    std::string list;
    EXPECT_EQ(IsPieceList(c.value, &list), c.list) << c.value;
    // The path is compared only for lists; the empty strings in the other rows are placeholders,
    // not expected output.
    if (c.list) {
      EXPECT_EQ(list, c.path) << c.value;
    }
  }
}

TEST(ReadPieceList, PiecesInOrderRelativeToTheListsFolder) {
  TempDir dir;
  dir.Mkdir("lists");
  dir.Mkdir("parts");
  dir.Touch("parts/b.ovl");
  dir.Touch("parts/a.ovl.gz");
  std::string abs = dir.Touch("top.paf");
  std::string list = dir.Write("lists/all.fofn",
                               "# pieces of run 3\n"
                               "../parts/b.ovl\n"
                               "\n"
                               "   \t\n"
                               "#../parts/missing.ovl\n"
                               "../parts/a.ovl.gz\n" +
                                   abs + "\n"
                                   "../parts/b.ovl");  // again, without a final line feed
  std::vector<piece_t> pieces = ReadPieceList(list);
  // An ASSERT, since the indexing below needs all four elements.
  ASSERT_EQ(pieces.size(), 4u);
  const std::string folder = dir.Name("lists/");
  // The list's folder is put in front as text, and "../" is not resolved. An absolute path, as in
  // pieces[2], is left alone.
  EXPECT_EQ(pieces[0].path, folder + "../parts/b.ovl");
  EXPECT_EQ(pieces[0].line, 2);
  EXPECT_EQ(pieces[1].path, folder + "../parts/a.ovl.gz");
  EXPECT_EQ(pieces[1].line, 6);
  EXPECT_EQ(pieces[2].path, abs);
  EXPECT_EQ(pieces[2].line, 7);
  // A repeated file stays a piece of its own, and a last line without a line feed still counts.
  EXPECT_EQ(pieces[3].line, 8);
}

// A list in the working folder: its relative pieces are taken from there.
TEST(ReadPieceList, ListWithoutFolder) {
  TempDir dir;
  dir.Touch("p1.ovl");
  dir.Write("l.fofn", "p1.ovl\n");
  char *cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  std::vector<piece_t> pieces = ReadPieceList("l.fofn");
  // The working folder belongs to the whole process, so it is restored before the result is
  // checked; a failed check then cannot leave later tests in the temporary folder.
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
  ASSERT_EQ(pieces.size(), 1u);
  // No "./" is added when the list's name has no folder part.
  EXPECT_EQ(pieces[0].path, "p1.ovl");
}

TEST(PieceListDeathTest, FaultsNameTheListAndTheLine) {
  TempDir dir;
  dir.Touch("ok.ovl");
  dir.Mkdir("folder");
  struct {
    const char *text;
    const char *message;  // after ">LIST<"; a regular expression
  } cases[] = {
      {"", "names no overlap file"},
      {"# only a comment\n\n  \n", "names no overlap file"},
      {"ok.ovl\nmissing.ovl\n", "line 2 of the list of overlap files >LIST<: the overlap file "
                                 ">.*/missing.ovl< cannot be read \\(No such file or directory\\)"},
      {"ok.ovl\n\n-\n", "line 3 of the list of overlap files >LIST<: standard input \\(-\\) cannot be a piece"},
      {"@ok.ovl\n", "line 1 of the list of overlap files >LIST<: a list \\(>@ok.ovl<\\) cannot be a piece"},
      {"ok.ovl\nother.fofn\n", "line 2 of the list of overlap files >LIST<: a list \\(>other.fofn<\\) cannot be a piece"},
      {"folder\n", "line 1 of the list of overlap files >LIST<: the overlap file >.*/folder< cannot be read \\(it is a folder\\)"},
      {"ok.ovl \n", "line 1 of the list of overlap files >LIST<: the overlap file >.*/ok.ovl < cannot be read \\(No such file or directory\\)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string list = dir.Write("pieces.fofn", c.text);
    std::string want = c.message;
    const size_t at = want.find("LIST");
    // The list's path is known only at run time. Messages with LIST get it filled in; the others
    // get the standard beginning, giving "the list of overlap files >PATH< names no overlap file".
    if (at != std::string::npos) want.replace(at, 4, list);
    else want = "the list of overlap files >" + list + "< " + want;
    // Anchored at both ends, so the message must be all that the child writes to stderr.
    EXPECT_EXIT(ReadPieceList(list), ::testing::ExitedWithCode(1),
                "^ReadPieceList/FATAL error: " + want + "\n$");
  }
  // The list itself: missing, or a folder.
  EXPECT_EXIT(ReadPieceList(dir.Name("nolist.fofn")), ::testing::ExitedWithCode(1),
              "the list of overlap files >.*/nolist.fofn< cannot be read \\(No such file or directory\\)");
  // A folder given as the list yields the system's own error text, unlike a folder named as a
  // piece, which is reported as "it is a folder".
  EXPECT_EXIT(ReadPieceList(dir.Name("folder")), ::testing::ExitedWithCode(1),
              "the list of overlap files >.*/folder< cannot be read \\(Is a directory\\)");
}

}  // namespace
