/*
 * Runs one command from the caller's side: it checks what it can before connecting, sends the
 * words, and prints the runtime's answer. capture and view are finished in this process from the
 * descriptors that came with the answer. The exit code is 2 for wrong usage found here, 1 for any
 * other failure and 0 on success.
 */
#include "ctl.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "json.h"
#include "png.h"
#include "view_ctl.h"
#include "ctl_link.h"
#include "messages.h"
#include "place_box_args.h"

namespace vrsim {
namespace {

// Writes the texture whose buffer came with the capture answer, and adds the file to the answer.
bool finishCapture(const std::string& file, int fd, std::string& text) {
  JVal v;
  std::string error;
  if (fd < 0 || !readDocument(text, v, error) || v.kind != JVal::Object) {
    std::fprintf(stderr, "vrsim: the runtime sent no texture\n");
    return false;
  }
  const JVal* format = v.get("format");
  // Missing numbers count as 0 and a missing format as empty, leaving it to writeCapturePng to
  // report them.
  if (!writeCapturePng(fd, static_cast<uint32_t>(v.num("width", 0)), static_cast<uint32_t>(v.num("height", 0)),
                       static_cast<uint32_t>(v.num("stride", 0)), static_cast<uint32_t>(v.num("offset", 0)),
                       format && format->kind == JVal::String ? format->text : "", file, error)) {
    std::fprintf(stderr, "vrsim: capture: %s\n", error.c_str());
    return false;
  }
  // The answer is a single object, so cutting its last character allows one more member: {"key":
  // "a"} becomes {"key": "a", "file": "b.png"}.
  text.pop_back();  // the closing brace
  text += ", \"file\": " + jsonEscape(file) + "}";
  return true;
}

}  // namespace

int runCtl(const std::string& socket, const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "vrsim: ctl needs a command (state, overlays, ...; see vrsim --help)\n");
    return 2;
  }
  std::vector<std::string> sent = args;
  std::string file, error;
  ViewRequest view;
  bool viewing = args[0] == "view";
  if (args[0] == "capture") {
    if (args.size() != 3) {
      std::fprintf(stderr, "vrsim: usage: vrsim ctl capture KEY FILE.png\n");
      return 2;
    }
    file = args[2];
    // The file name is of use only to this process, and the runtime's capture takes just the key.
    sent.pop_back();
  } else if (viewing) {
    if (!parseViewRequest(args, view, error)) {
      std::fprintf(stderr, "vrsim: %s\n", error.c_str());
      return 2;
    }
    sent = {"view"};  // the runtime sends the world; this process renders it
  } else if (args[0] == "place-box" && !placeBoxArgs(args, sent, error)) {
    std::fprintf(stderr, "vrsim: %s\n", error.c_str());
    // Only a message that starts with "usage:" counts as wrong usage; other failures to prepare
    // the box give 1.
    return error.rfind("usage:", 0) == 0 ? 2 : 1;
  }
  int s = connectTo(socketPath(socket));
  if (s < 0) return 1;
  bool ok = false;
  std::string text;
  std::vector<int> fds;
  bool answered = exchange(s, sent, ok, text, fds);
  close(s);
  int code = 0;
  if (!answered) {
    code = 1;
  } else if (!ok) {
    std::fprintf(stderr, "vrsim: %s\n", text.c_str());
    code = 1;
  } else if (viewing) {
    std::string answer;
    if (finishView(view, text, fds, answer))
      std::printf("%s\n", answer.c_str());
    else
      code = 1;  // finishView printed why
  } else if (!file.empty() && !finishCapture(file, fds.empty() ? -1 : fds[0], text)) {
    code = 1;  // finishCapture printed why
  } else {
    std::printf("%s\n", text.c_str());
  }
  // Reached after every outcome of the exchange, including one that failed after descriptors had
  // arrived.
  for (int fd : fds) close(fd);
  return code;
}

}  // namespace vrsim
