// The test side of the events: lines assembled from bytes however they arrive, bad lines set
// aside, and events matched by tag, name and exact field values.
#include <gtest/gtest.h>

#include <string>

#include "child.h"
#include "event_log.h"
#include "log_event.h"

using namespace tzo;
using namespace tzo::logging;

namespace {

// Three complete lines whose positions 0, 1 and 2 the tests below rely on. The last key holds a
// line feed, which must be escaped in the line, or the event would be cut in two.
std::string sample() {
  return eventLine("overlay", "created", {{"key", "vitrd.main"}}) + "\n" +
         eventLine("geometry", "label", {{"surface", "bar"}, {"label", "stale(lookup)"}}) + "\n" +
         eventLine("overlay", "created", {{"key", "vitrd.b\nx"}}) + "\n";
}

}  // namespace

TEST(EventLog, LinesAssembleFromAnyPieces) {
  const std::string bytes = sample();
  // One byte at a time cuts inside every escape and number, 7 and 64 cut at shifting places within
  // lines, and the full size delivers all three lines in one call.
  for (size_t piece : {size_t(1), size_t(7), size_t(64), bytes.size()}) {
    EventLog log;
    for (size_t at = 0; at < bytes.size(); at += piece) addEventBytes(log, std::string_view(bytes).substr(at, piece));
    ASSERT_EQ(log.events.size(), 3u) << "pieces of " << piece;
    EXPECT_TRUE(log.bad.empty());
    // The sample ends in a line feed, so no unfinished piece may be left over.
    EXPECT_TRUE(log.pending.empty());
    EXPECT_EQ(findEvent(log, "overlay", "created", {{"key", "vitrd.b\nx"}}), 2);
  }
  EventLog half;
  addEventBytes(half, "{\"tag\": \"overlay\", \"event\": \"cre");
  EXPECT_EQ(findEvent(half, "overlay", "created"), -1);  // not until its line is complete
  addEventBytes(half, "ated\"}\n");
  EXPECT_EQ(findEvent(half, "overlay", "created"), 0);
}

TEST(EventLog, BadLinesAreSetAsideAndTheRestStillRead) {
  EventLog log;
  // Each of the five fails in its own way: no JSON, an array instead of an object, no fields, a
  // tag that is not a text, and no event name. The good lines after them must still give three
  // events.
  addEventBytes(log, "not json\n[1]\n{}\n{\"tag\": 1, \"event\": \"created\"}\n{\"tag\": \"overlay\"}\n" + sample());
  EXPECT_EQ(log.bad, (std::vector<std::string>{"not json", "[1]", "{}", "{\"tag\": 1, \"event\": \"created\"}",
                                               "{\"tag\": \"overlay\"}"}));
  EXPECT_EQ(log.events.size(), 3u);
}

TEST(EventLog, MatchesExactValuesOfTheRightKind) {
  EventLog log;
  // One event with a text, a whole number, a real, a flag and a text that looks like a number, so
  // that the table can ask for each value as the wrong kind.
  addEventBytes(log, eventLine("overlay", "first_texture",
                               {{"key", "vitrd.main"}, {"w", 2112}, {"scale", 0.5}, {"shown", true}, {"code", "0"}}) + "\n");
  struct Case {
    const char* why;
    bool matches;
  };
  const JVal& e = log.events.at(0);
  // Rows that must not match are negated here, so the loop expects true of each one.
  const Case cases[] = {
      {"tag and name alone", eventMatches(e, "overlay", "first_texture")},
      {"every field", eventMatches(e, "overlay", "first_texture", {{"key", "vitrd.main"}, {"w", 2112}, {"scale", 0.5}, {"shown", true}})},
      {"another tag", !eventMatches(e, "geometry", "first_texture")},
      {"another name", !eventMatches(e, "overlay", "first")},
      {"a prefix of the key is not the key", !eventMatches(e, "overlay", "first_texture", {{"key", "vitrd."}})},
      {"another number", !eventMatches(e, "overlay", "first_texture", {{"w", 2113}})},
      {"the number as a real", eventMatches(e, "overlay", "first_texture", {{"w", 2112.0}})},
      {"the number as a text", !eventMatches(e, "overlay", "first_texture", {{"w", "2112"}})},
      {"a text as the number", !eventMatches(e, "overlay", "first_texture", {{"code", 0}})},
      {"the flag as a number", !eventMatches(e, "overlay", "first_texture", {{"shown", 1}})},
      {"the other flag", !eventMatches(e, "overlay", "first_texture", {{"shown", false}})},
      {"a field it lacks", !eventMatches(e, "overlay", "first_texture", {{"h", 792}})},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.matches) << c.why;
}

TEST(EventLog, FindsFromAnIndexOn) {
  EventLog log;
  addEventBytes(log, sample());
  EXPECT_EQ(findEvent(log, "overlay", "created"), 0);
  // The index says where the search starts, but the result still counts from the first event:
  // starting at 1 passes over the label event and returns 2, not 1.
  EXPECT_EQ(findEvent(log, "overlay", "created", {}, 1), 2);
  // Three is one past the last event; the search finds nothing there and returns -1.
  EXPECT_EQ(findEvent(log, "overlay", "created", {}, 3), -1);
  EXPECT_EQ(findEvent(log, "geometry", "label", {{"surface", "bar"}}, 0), 1);
}

TEST(EventLog, ReadsWhatADaemonWrites) {
  // The byte 0xff cannot occur in UTF-8 and 0x01 is a control character, so the first has to be
  // replaced and the second escaped on the way out.
  const std::string name = "bar\xff\x01";  // a surface name from a spec may hold any bytes
  const ChildStreams r = inChild(
      [&] {
        event("overlay", "created", {{"key", "vitrd.main"}});
        event("geometry", "label", {{"surface", name}, {"centre", 1.15}, {"frames", 3ll}});
      },
      {}, true);
  EventLog log;
  // The whole path is covered here: written by event in the child, carried by the memory file,
  // then split and matched in the parent.
  addEventBytes(log, r.events);
  EXPECT_TRUE(log.bad.empty());
  EXPECT_EQ(findEvent(log, "overlay", "created", {{"key", "vitrd.main"}}), 0);
  // A name that is not UTF-8 arrives as its escaped form.
  EXPECT_EQ(findEvent(log, "geometry", "label", {{"surface", "bar\xef\xbf\xbd\x01"}, {"centre", 1.15}, {"frames", 3}}), 1);
}
