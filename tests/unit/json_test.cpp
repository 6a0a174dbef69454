/*
 * Tests a JSON reader, the lookups on the tree it builds, the escaping of strings for JSON and for
 * logs, and a whole-file read. Most tests walk a local table of inputs and expected results.
 * Reader tests take their tree from parse, which itself reports a refused text, while the
 * malformed documents go straight to readDocument, where the error text and its byte offset count.
 * What jsonEscape writes is also read back by parse, so writer and reader are held to each other.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "utf8.h"

using namespace tzo;

namespace {

struct DocCase {
  std::string text;
  const char* error;  // nullptr when accepted
};

class DocumentRule : public ::testing::TestWithParam<DocCase> {};

TEST_P(DocumentRule, AcceptsOrRefusesWithItsMessage) {
  const DocCase& c = GetParam();
  JVal root;
  std::string err;
  bool ok = readDocument(c.text, root, err);
  if (c.error) {
    EXPECT_FALSE(ok) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
  } else {
    EXPECT_TRUE(ok) << c.text << ": " << err;
  }
}

// Offsets count from 0. In {"a":1} x the value ends with byte 6 and the blank at 7 is skipped, so
// the stray x is at 8; the cut-off {"a":1 fails at its length, 6. A lone minus and a cut-off nul
// are reported at their first byte. Form feed and vertical tab do not count as white space.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DocumentRule,
    ::testing::Values(
        DocCase{"", "JSON error at byte 0"}, DocCase{"  \n\t\r", "JSON error at byte 5"},
        DocCase{"{\"a\":1} x", "trailing data at byte 8"}, DocCase{"{\"a\":1}  \n\n ", nullptr},
        DocCase{"{}", nullptr}, DocCase{"{ \n }", nullptr}, DocCase{"[]", nullptr}, DocCase{"[ \t]", nullptr},
        DocCase{"{\"a\":1,}", "JSON error at byte 7"}, DocCase{"[1,]", "JSON error at byte 3"},
        DocCase{"[1\f,2]", "JSON error at byte 2"}, DocCase{"[\f1]", "JSON error at byte 1"},
        DocCase{"{\"a\" 1}", "JSON error at byte 5"}, DocCase{"{a:1}", "JSON error at byte 1"},
        DocCase{"{\"a\":1", "JSON error at byte 6"}, DocCase{"[1 2]", "JSON error at byte 3"},
        DocCase{"\"abc", "JSON error at byte 4"}, DocCase{"\"\\q\"", "JSON error at byte 2"},
        DocCase{"\"\\u12", "JSON error at byte 3"}, DocCase{"\"\\", "JSON error at byte 2"},
        DocCase{"-", "JSON error at byte 0"}, DocCase{"truex", "trailing data at byte 4"},
        DocCase{"nul", "JSON error at byte 0"}, DocCase{"\x01", "JSON error at byte 0"},
        DocCase{"1 2", "trailing data at byte 2"}, DocCase{"[1]\x0b", "trailing data at byte 3"}));

JVal parse(const std::string& text) {
  JVal v;
  std::string err;
  // An expectation, because gtest's ASSERT macros cannot stand in a function that returns a value.
  // After a refusal the caller goes on with whatever v holds.
  EXPECT_TRUE(readDocument(text, v, err)) << text << ": " << err;
  return v;
}

TEST(JsonReader, BuildsTheTreeWithSortedMembersAndLastDuplicateWinning) {
  JVal v = parse(R"({"b": [true, false, null, "s"], "a": 1, "a": 2, "c": {"d": -0.5e1}})");
  ASSERT_EQ(v.kind, JVal::Object);
  // Four entries make three members: the second a replaces the first, and key order puts a before
  // b although b was written first.
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members.begin()->first, "a");
  EXPECT_EQ(v.num("a", 0), 2);
  const JVal* b = v.get("b");
  ASSERT_TRUE(b && b->kind == JVal::Array && b->items.size() == 4);
  EXPECT_EQ(b->items[0].kind, JVal::Bool);
  EXPECT_TRUE(b->items[0].boolean);
  EXPECT_FALSE(b->items[1].boolean);
  EXPECT_EQ(b->items[2].kind, JVal::Null);
  EXPECT_EQ(b->items[3].text, "s");
  EXPECT_EQ(v.get("c")->num("d", 0), -5);
}

// More passes than the JSON grammar allows: a leading plus, a bare point, hexadecimal and nan. 007
// is decimal 7, and 1e999 overflows to infinity instead of being refused.
TEST(JsonReader, NumbersAreWhatStrtodReads) {
  struct {
    const char* text;
    double value;
  } cases[] = {{"+1", 1}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000}, {"007", 7}, {"0x10", 16}, {"-2.5E-1", -0.25}};
  for (auto& c : cases) EXPECT_EQ(parse(c.text).number, c.value) << c.text;
  EXPECT_TRUE(std::isnan(parse("nan").number));
  EXPECT_TRUE(std::isinf(parse("-Infinity").number));
  EXPECT_TRUE(std::isinf(parse("1e999").number));
}

// An escape becomes one to three bytes: 20ac splits into the bits 0010, 000010 and 101100, which
// give E2, 82 and AC. Raw control bytes and the invalid byte FF inside a string stay as they are.
TEST(JsonReader, StringEscapesAndRawBytes) {
  struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\u20ac")", "\xE2\x82\xAC"},
      {R"("\uFFFF\u07FF\u0080")", "\xEF\xBF\xBF\xDF\xBF\xC2\x80"},  // ends of the byte-length ranges
      {R"("\ud83d\ude00")", "\xED\xA0\xBD\xED\xB8\x80"},  // halves encoded one by one
      {R"("\u0041")", "A"},
      {R"("\u00zz")", std::string(1, '\0')},  // reading stops at the first non-hex digit
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"\"a\fb\nc\x01\xff\"", "a\fb\nc\x01\xff"},
  };
  for (auto& c : cases) EXPECT_EQ(parse(c.text).text, c.bytes) << c.text;
}

TEST(JsonReader, DepthLimitIs65Levels) {
  auto nested = [](int n) { return std::string(size_t(n), '[') + std::string(size_t(n), ']'); };
  JVal v;
  std::string err;
  EXPECT_TRUE(readDocument(nested(65), v, err));
  JVal w;
  EXPECT_FALSE(readDocument(nested(66), w, err));
  EXPECT_EQ(err, "JSON error at byte 65");
  JVal deep;
  EXPECT_FALSE(readDocument(std::string(100000, '['), deep, err));  // no stack overflow
}

TEST(JsonReader, ParserStopsAtTheValueEnd) {
  std::string text = "  [1, 2]  tail";
  JParser p(text);
  JVal v;
  ASSERT_TRUE(p.value(v, 0));
  // Two blanks and the six bytes of the array end at 8. The tail stays unread; refusing trailing
  // data is left to readDocument.
  EXPECT_EQ(p.pos, 8u);
  std::string s;
  JParser q(text);
  EXPECT_FALSE(q.string(s));  // not at a quote
}

TEST(JsonLookups, GetAndNum) {
  JVal v = parse(R"({"n": 3, "s": "42", "o": {}})");
  EXPECT_EQ(v.num("s", -1), -1);  // a string of digits is no number
  EXPECT_EQ(v.num("missing", 7), 7);
  EXPECT_EQ(v.num("n", 0), 3);
  EXPECT_NE(v.get("o"), nullptr);
  EXPECT_EQ(v.get("x"), nullptr);
  JVal arr = parse("[1]");
  EXPECT_EQ(arr.get("n"), nullptr);
  EXPECT_EQ(arr.num("n", 5), 5);
}

TEST(JsonLookups, ReadVec3) {
  JVal v = parse(R"({"ok": [1, 2.5, -3], "two": [1, 2], "four": [1, 2, 3, 4], "str": [1, "2", 3],
                     "nan": [1, nan, 3], "inf": [1, 2, inf], "big": [1e40, 0, 0], "obj": {}})");
  // The 9s are a marker: five of the refused arrays begin with 1, so storing components before all
  // are checked would show as x being 1.
  v3 out{9, 9, 9};
  for (const char* key : {"two", "four", "str", "nan", "inf", "obj", "missing"}) {
    EXPECT_FALSE(readVec3(v.get(key), out)) << key;
    EXPECT_EQ(out.x, 9) << key;
  }
  EXPECT_FALSE(readVec3(nullptr, out));
  ASSERT_TRUE(readVec3(v.get("ok"), out));
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, 2.5f);
  EXPECT_EQ(out.z, -3);
  // 1e40 is finite as a double and is accepted, then exceeds the float range (about 3.4e38) and
  // turns into infinity.
  ASSERT_TRUE(readVec3(v.get("big"), out));
  EXPECT_TRUE(std::isinf(out.x) && out.x > 0);
}

TEST(JsonEscape, QuotesEscapesAndPassesUtf8) {
  EXPECT_EQ(jsonEscape(std::string("a\"b\t\n")), "\"a\\\"b\\u0009\\n\"");
  EXPECT_EQ(jsonEscape(""), "\"\"");
  EXPECT_EQ(jsonEscape("\\/\x7f\xc3\xa9\r"), "\"\\\\/\x7f\xc3\xa9\\u000d\"");
  EXPECT_EQ(jsonEscape(std::string("\0\x1f", 2)), "\"\\u0000\\u001f\"");
}

TEST(JsonEscape, RoundTripsEveryAsciiByteThroughTheReader) {
  std::string all;
  for (int c = 0; c < 128; c++) all += char(c);
  EXPECT_EQ(parse(jsonEscape(all)).text, all);
}

// What a JSON reader that checks UTF-8 would refuse becomes U+FFFD, one per offending byte.
TEST(JsonEscape, WritesOnlyWellFormedUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct {
    std::string in, out;
  } cases[] = {
      {"a\xFF\xFE"
       "b",
       "a" + fffd + fffd + "b"},
      {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate half as "\ud800" reads
      {"\xC0\xAF", fffd + fffd},                        // overlong '/'
      {"\xE2\x82", fffd + fffd},                        // truncated at the end
      {"\xE2\x82x", fffd + fffd + "x"},                 // truncated before ASCII
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {"\x80", fffd},                                   // stray continuation byte
      {"\xF0\x9F\x98\x80\xC3\xA9\xEF\xBF\xBF", "\xF0\x9F\x98\x80\xC3\xA9\xEF\xBF\xBF"},  // kept
  };
  for (auto& c : cases) EXPECT_EQ(jsonEscape(c.in), "\"" + c.out + "\"") << c.in;
  std::string all;
  for (int c = 0; c < 256; c++) all += char(c);
  EXPECT_TRUE(isWellFormedUtf8(jsonEscape(all)));
}

// Control bytes and malformed UTF-8 become \xNN, byte by byte. A backslash is doubled so that a
// name holding the characters \x0a cannot be mistaken for an escaped newline.
TEST(LogSafe, OneLineAndPlainNamesUnchanged) {
  struct {
    std::string in, out;
  } cases[] = {
      {"main", "main"},
      {"caf\xC3\xA9 bar", "caf\xC3\xA9 bar"},
      {"a\nexit 0", "a\\x0aexit 0"},
      {"a\r\t\x7f", "a\\x0d\\x09\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"\xFF\xFE", "\\xff\\xfe"},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
  };
  for (auto& c : cases) EXPECT_EQ(logSafe(c.in), c.out) << c.in;
}

TEST(ReadFile, WholeFileEmptyFileAndMissingFile) {
  char path[] = "/tmp/tzo-readfile-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The zero byte at offset 5 would cut the content short if it were handled as a C string.
  std::string content(200000, 'x');
  content[5] = '\0';
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  close(fd);
  std::string got = "stale";
  ASSERT_TRUE(readFile(path, got));
  EXPECT_EQ(got, content);
  // Opening with "wb" truncates the file. got still holds 200000 bytes, so reading an empty file
  // has to clear it.
  FILE* f = fopen(path, "wb");
  fclose(f);
  ASSERT_TRUE(readFile(path, got));
  EXPECT_EQ(got, "");
  unlink(path);
  EXPECT_FALSE(readFile(path, got));
  EXPECT_FALSE(readFile("/nonexistent-dir/x", got));
}

}  // namespace
