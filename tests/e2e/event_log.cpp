/*
 * Turns newline-separated JSON that arrives in arbitrary chunks into parsed events, then searches
 * them. Bytes enter through addEventBytes, which sorts each finished line into the log's events or
 * its bad lines. findEvent scans the events with eventMatches, which leaves each wanted field to
 * fieldMatches.
 */
#include "event_log.h"

using namespace tzo;

using tzo::logging::Field;

namespace {

bool fieldMatches(const JVal* v, const Field& f) {
  if (!v) return false;
  switch (f.kind) {
    case Field::Kind::text:
      return v->kind == JVal::String && v->text == f.text;
    case Field::Kind::integer:
      return v->kind == JVal::Number && v->number == double(f.integer);
    case Field::Kind::real:
      return v->kind == JVal::Number && v->number == f.real;
    case Field::Kind::boolean:
      // A wanted boolean travels in the integer member, so any nonzero value there means true.
      return v->kind == JVal::Bool && v->boolean == (f.integer != 0);
  }
  return false;
}

}  // namespace

void addEventBytes(EventLog& log, std::string_view bytes) {
  log.pending.append(bytes);
  size_t from = 0;
  for (size_t nl; (nl = log.pending.find('\n', from)) != std::string::npos; from = nl + 1) {
    std::string line = log.pending.substr(from, nl - from);
    JVal v;
    std::string error;
    // Both members must be strings, because eventMatches compares their text without looking at
    // the kind.
    const bool ok = readDocument(line, v, error) && v.kind == JVal::Object && v.get("tag") &&
                    v.get("tag")->kind == JVal::String && v.get("event") &&
                    v.get("event")->kind == JVal::String;
    if (ok)
      log.events.push_back(std::move(v));
    else
      log.bad.push_back(std::move(line));
  }
  // Drops the consumed lines in one go: "ab\ncd" leaves from at 3, so "cd" waits for its line
  // feed.
  log.pending.erase(0, from);
}

bool eventMatches(const JVal& e, std::string_view tag, std::string_view name,
                  std::initializer_list<Field> want) {
  const JVal* t = e.get("tag");
  const JVal* n = e.get("event");
  if (!t || t->text != tag || !n || n->text != name) return false;
  for (const Field& f : want)
    if (!fieldMatches(e.get(f.name), f)) return false;
  return true;
}

int findEvent(const EventLog& log, std::string_view tag, std::string_view name,
              std::initializer_list<Field> want, size_t from) {
  for (size_t i = from; i < log.events.size(); i++)
    if (eventMatches(log.events[i], tag, name, want)) return int(i);
  return -1;
}
