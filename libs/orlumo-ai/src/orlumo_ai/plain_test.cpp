#include "orlumo_ai/plain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unicode.hpp"

namespace orlumo_ai::plain {
namespace {

struct BlockCase {
  const char* meaning;
  std::string in;
  std::string out;
};

TEST(Plain, Blocks) {
  const std::vector<BlockCase> cases = {
      {"empty input", "", ""},
      {"only blank lines", "\n \n\t\n", ""},
      {"heading, blank line, bold", "# Title\n\nSome **bold** text", "Title Some bold text"},
      {"no inline processing inside a fence", "```\n**raw** _x_\n```", "**raw** _x_"},
      {"an unclosed fence keeps every following line", "```js\n*a*\n# b\n- c", "*a* # b - c"},
      {"a closing fence shorter than the opening one does not close", "````\n```\n*a*\n````\n*b*",
       "``` *a* b"},
      {"a tilde fence closes with trailing white space", "~~~\n*x*\n~~~ \u0085\n*y*", "*x* y"},
      {"a backtick fence whose info holds a backtick is no fence", "```a`b\ntext", "```a`b text"},
      {"ordered list", "1. First\n2. Second", "First Second"},
      {"task box", "- [x] Done", "Done"},
      {"open task box and ) marker", "3) [ ] Check\n+ [X] Ok", "Check Ok"},
      {"ten digits are no list marker", "1234567890. x", "1234567890. x"},
      {"table", "| a | b |\n|---|:-:|\n| 1 | 2 |", "a b 1 2"},
      {"a '|' line before a non-delimiter row is text", "a | b\nc", "a | b c"},
      {"an escaped '|' in a row stays", "| a \\| b | c |\n|---|---|", "a | b c"},
      {"a table ends at a line without '|'", "| a |\n|---|\nafter *x*", "a after x"},
      {"one-line callout", "::: tip \U0001F4A1 Save often :::", "Save often"},
      {"one-line callout without space", ":::tip \U0001F4A1 Save often :::\nnext", "Save often next"},
      {"callout over lines", ":::warning\nFirst line\nsecond\n:::\nafter", "First line second after"},
      {"callout with emoji word and U+FE0F", "::: warning \u26A0\uFE0F Careful\n:::", "Careful"},
      {"callout ending on a text line", "::: info\nlast words :::\n:::", "last words :::"},
      {"not a keyword", ":::notes", ":::notes"},
      {"keyword followed by a letter is no callout", ":::tipx", ":::tipx"},
      {"a bare ':::' outside a callout is text", ":::", ":::"},
      {"setext with '='", "Foo\n===", "Foo"},
      {"setext with '-'", "Foo\n---", "Foo"},
      {"'=' without a paragraph is text", "===", "==="},
      {"thematic breaks", "a\n***\n_ _ _\n- - -\nb", "a b"},
      {"a reference definition disappears and defines the label", "See [A] now.\n[a]: /x", "See A now."},
      {"a reference definition inside a fence still defines", "[r]\n```\n[r]: /y\n```", "r [r]: /y"},
      {"blank label is no definition", "[ ]: /x", "[ ]: /x"},
      {"nothing after the colon is no definition", "[a]:  ", "[a]:"},
      {"CR LF", "a\r\nb", "a b"},
      {"four spaces are ordinary text", "    indented", "indented"},
      {"quoted lines", "> quoted\n> more", "quoted more"},
      {"nested markers", "> - 1. deep", "deep"},
      {"heading with closing hashes", "## Head ##", "Head"},
      {"closing hashes need a space before them", "# C#", "C#"},
      {"seven hashes are text", "####### x", "####### x"},
      {"heading inside a list item", "- # Head", "Head"},
      {"paragraph lines join with a line break", "a\\\nb", "a b"},
      {"a stray byte becomes U+FFFD",
       "a\xff"
       "b",
       "a\uFFFD"
       "b"},
      {"white space collapses, U+0085 stays", "a \u0085 b\u3000c", "a \u0085 b c"},
      {"U+FEFF alone on a line is dropped at the end", "\uFEFF", ""},
  };
  for (const BlockCase& c : cases) EXPECT_EQ(plain(c.in), c.out) << c.meaning;
}

TEST(Plain, AnswersAsModelsWriteThem) {
  const std::vector<BlockCase> cases = {
      {"a title in bold", "**Open the Settings window**", "Open the Settings window"},
      {"a body with a list, a table and a callout",
       "Open the **Rate Limiting** tab.\n\n- Set `limit` to 100\n- Save\n\n| Endpoint | Limit |\n"
       "|----------|-------|\n| /api/v1 | 100 |\n\n::: tip \U0001F4A1\nA green banner confirms it.\n:::",
       "Open the Rate Limiting tab. Set limit to 100 Save Endpoint Limit /api/v1 100 A green banner "
       "confirms it."},
      {"links, code and a quote",
       "Click [Save](https://x.test/a_(b)) then run `make -j4`.\n> Note: it's *fast*",
       "Click Save then run make -j4. Note: it's fast"},
      {"entities and escapes", "Use &lt;Ctrl&gt; \\*not bold\\* &amp; more", "Use <Ctrl> *not bold* & more"},
  };
  for (const BlockCase& c : cases) EXPECT_EQ(plain(c.in), c.out) << c.meaning;
}

TEST(Plain, TableDelimiterRows) {
  struct Row {
    std::u32string line;
    bool delimiter;
  };
  const std::vector<Row> rows = {
      {U"|---|:-:|", true},       {U"--- | ---", true}, {U" |:--|--:| ", true},
      {U"||---||", true},         {U"|---| |", false},  {U"---", false},
      {U"| a |", false},          {U"|-:-|", false},    {U"|::|---|", false},
      {U"\u0085|-|\u0085", true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(is_table_delimiter(r.line), r.delimiter) << base::unicode::encode(r.line);
}

TEST(Plain, ReferenceDefinitions) {
  struct Row {
    std::u32string line;
    std::optional<std::string> label;
  };
  const std::vector<Row> rows = {
      {U"[Foo  Bar]: /x", "foo bar"},
      {U"   [a]: b", "a"},
      {U"    [a]: b", std::nullopt},  // four spaces
      {U"[a] : b", std::nullopt},
      {U"[a[b]: c", "a[b"},  // no nesting: the first "]" ends the label
      {U"[\u00DF\u0130]: x", "\u00DFi\u0307"},
      {U"[\u3000]: x", std::nullopt},
      {U"[a]:\u0085", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(reference_definition(r.line), r.label) << base::unicode::encode(r.line);
  std::vector<Chars> lines = {U"[x]: 1", U"text", U"[Y]: 2"};
  EXPECT_EQ(reference_labels(lines), (Labels{"x", "y"}));
}

}  // namespace
}  // namespace orlumo_ai::plain
