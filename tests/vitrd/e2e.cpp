/*
 * Drives vrsim and vitrd as separate processes for the end-to-end tests. Setup derives a tag from
 * the test name and pid, and the scratch directory, socket path and key prefix all follow from it.
 * A test starts vrsim itself, writes a spec, then starts vitrd with the same socket in its
 * environment. Questions about overlays go through ctl, whose JSON output is parsed afresh on each
 * call. Teardown stops vrsim only; a vitrd process belongs to the test that started it.
 */
#include "e2e.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <thread>

using namespace tzo;

std::string vitrdPath() { return std::string(TZO_BINARY_DIR) + "/vitrd/vitrd"; }

// The predicate runs before the clock is checked, so it is tried at least once even with ms at 0,
// and the call can overrun ms by a sleep plus the predicate's own time.
bool eventually(int ms, const std::function<bool()>& pred) {
  long long end = monoMs() + ms;
  for (;;) {
    if (pred()) return true;
    if (monoMs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool lockFree(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  // A file that can't be opened, such as one not created yet, counts as free.
  if (fd < 0) return true;
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Closing the descriptor also drops the lock just taken, so the probe doesn't keep the file
  // locked.
  close(fd);
  return free;
}

void VitrdE2E::SetUp() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  tag = std::string(info->name()) + "-" + std::to_string(getpid());
  for (char& c : tag)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-') c = '-';
  dir = "/tmp/vitrd-e2e/" + tag;
  std::string mk = "/tmp/vitrd-e2e";
  // mkdir creates one level at a time, so the parent comes first; its result is ignored because
  // the directory may be left from an earlier test.
  mkdir(mk.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  mkdir("/dev/shm/tzo", 0755);
  socket = dir + "/vrsim.sock";
}

void VitrdE2E::TearDown() {
  if (vrsim) {
    stopVrsimProcess(*vrsim, socket);
    vrsim.reset();
  }
}

void VitrdE2E::startVrsim(const std::string& scene) {
  // Set before the start is checked, so teardown also stops a vrsim that failed to become ready.
  vrsim = std::make_unique<Proc>();
  ASSERT_TRUE(startVrsimProcess(*vrsim, socket, scene));
}

std::string VitrdE2E::ctl(const std::vector<std::string>& args, int* code) {
  CtlResult r = vrsimCtl(socket, args, 5000);
  if (code) *code = r.exitCode;
  return r.out;
}

void VitrdE2E::ctlOk(const std::vector<std::string>& args) {
  int code = -1;
  std::string out = ctl(args, &code);
  std::string cmd;
  for (const std::string& a : args) cmd += a + " ";
  // A fatal assertion leaves only this helper; the calling test carries on.
  ASSERT_EQ(code, 0) << "vrsim ctl " << cmd << "-> " << out;
}

namespace {

bool overlayList(const std::string& json, JVal& root, std::vector<const JVal*>& list) {
  std::string error;
  if (!readDocument(json, root, error)) return false;
  const JVal* arr = root.get("overlays");
  if (!arr || arr->kind != JVal::Array) return false;
  // The pointers lead into root, which must outlive the list and stay unchanged.
  for (const JVal& o : arr->items) list.push_back(&o);
  return true;
}

double pairAt(const JVal& o, const char* key, int i) {
  const JVal* a = o.get(key);
  if (!a || a->kind != JVal::Array || a->items.size() < 2) return 0;
  return a->items[size_t(i)].number;
}

}  // namespace

OverlayInfo VitrdE2E::overlay(const std::string& key) {
  OverlayInfo info;
  JVal root;
  std::vector<const JVal*> list;
  if (!overlayList(ctl({"overlays"}), root, list)) return info;
  for (const JVal* o : list) {
    const JVal* k = o->get("key");
    // The loop doesn't stop at a match, so with duplicate keys the last entry's numbers win.
    if (!k || k->text != key) continue;
    info.found = true;
    if (const JVal* n = o->get("name")) info.name = n->text;
    info.handle = uint64_t(o->num("handle", 0));
    info.submits = int64_t(o->num("submits", 0));
    info.width = o->num("width", 0);
    info.flags = uint64_t(o->num("flags", 0));
    info.mouseW = pairAt(*o, "mouseScale", 0);
    info.mouseH = pairAt(*o, "mouseScale", 1);
    info.texW = int(pairAt(*o, "texture", 0));
    info.texH = int(pairAt(*o, "texture", 1));
  }
  return info;
}

std::vector<std::string> VitrdE2E::overlayKeys() {
  std::vector<std::string> keys;
  JVal root;
  std::vector<const JVal*> list;
  if (!overlayList(ctl({"overlays"}), root, list)) return keys;
  for (const JVal* o : list)
    if (const JVal* k = o->get("key")) keys.push_back(k->text);
  return keys;
}

std::string VitrdE2E::writeSpec(const std::vector<std::string>& surfaceNames, const std::string& name) {
  std::string json = "{\"seq\": 1, \"surfaces\": [";
  for (size_t i = 0; i < surfaceNames.size(); i++) {
    if (i) json += ", ";
    // Small textures keep every frame cheap; a material other than "window" and no slabs keep the
    // texture as tall as its backdrop (48 x 27 at the default scale).
    json += "{\"name\": \"" + surfaceNames[i] +
            "\", \"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": 64, \"texH\": 36, "
            "\"material\": \"liquid\", \"visible\": true}";
  }
  json += "]}\n";
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "w");
  if (f) {
    std::fputs(json.c_str(), f);
    std::fclose(f);
  }
  return path;
}

std::vector<std::string> VitrdE2E::vitrdArgs(const std::string& p, const std::vector<std::string>& extra) {
  // "--no-feed" stays an element of its own because the feed tests find and erase it.
  std::vector<std::string> args = {"--key-prefix", p, "--spec", dir + "/spec.json", "--no-feed"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::unique_ptr<Proc> VitrdE2E::startVitrd(const std::vector<std::string>& args) {
  auto p = std::make_unique<Proc>();
  std::vector<std::string> argv = {vitrdPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  EXPECT_TRUE(p->start(argv, {"VRSIM_SOCKET=" + socket}));
  return p;
}

int VitrdE2E::exitCode(Proc& p, int timeoutMs) {
  if (!p.waitExit(timeoutMs)) {
    ADD_FAILURE() << "vitrd did not exit within " << timeoutMs << " ms\n" << p.transcript();
    p.signal(SIGKILL);
    // Waits again after the kill so that the process can be reaped before its status is read.
    p.waitExit(2000);
  }
  return p.status;
}
