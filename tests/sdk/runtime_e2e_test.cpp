// The daemons built as they ship (the SDK's libopenvr_api) when the runtime cannot be reached, and
// `vrsim env`, whose lines are what points the SDK's library at vrsim's runtime module.
#include <openvr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "e2e.h"

namespace {

std::string gizmodPath() { return std::string(TZO_BINARY_DIR) + "/gizmod/gizmod"; }

// The first line of either stream of `p` that starts with `prefix`, or "".
std::string lineStarting(const Proc& p, const std::string& prefix) {
  for (const auto* lines : {&p.out, &p.err})
    for (const std::string& l : *lines)
      if (l.rfind(prefix, 0) == 0) return l;
  return "";
}

// What the SDK's library itself reports for VR_Init in an environment: the error and its text.
struct SdkAnswer {
  vr::EVRInitError error = vr::VRInitError_None;
  std::string text;
};

SdkAnswer sdkAnswer(const std::vector<std::string>& env) {
  std::vector<std::pair<std::string, std::string>> saved;
  for (const std::string& e : env) {
    std::string name = e.substr(0, e.find('='));
    const char* old = std::getenv(name.c_str());
    saved.emplace_back(name, old ? old : "");
    setenv(name.c_str(), e.substr(e.find('=') + 1).c_str(), 1);
  }
  SdkAnswer a;
  vr::VR_Init(&a.error, vr::VRApplication_Overlay);
  if (a.error == vr::VRInitError_None) vr::VR_Shutdown();
  a.text = vr::VR_GetVRInitErrorAsEnglishDescription(a.error);
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  return a;
}

}  // namespace

class SdkRuntime : public VitrdE2E {};

// vrsim runs (so the daemons go as far as VR_Init), but the application's OpenVR cannot reach it:
// no runtime registered at all, or the runtime module finding nobody at its socket. Both daemons
// print the SDK library's own English description and exit 75.
TEST_F(SdkRuntime, WithoutARuntimeTheDaemonsPrintTheSdksDescriptionAndExit75) {
  startVrsim();
  writeSpec({"main"});
  mkdir((dir + "/home").c_str(), 0755);
  struct Case {
    const char* what;
    std::vector<std::string> env;
    vr::EVRInitError expected;
  } cases[] = {
      {"no runtime registered",
       {"VR_OVERRIDE=", "VR_CONFIG_PATH=", "VR_LOG_PATH=", "HOME=" + dir + "/home", "XDG_CONFIG_HOME=" + dir + "/home"},
       vr::VRInitError_None},  // whichever the SDK reports: it names the registry, not vrsim
      {"the runtime answers nowhere", {"VRSIM_SOCKET=" + dir + "/nobody.sock"}, vr::VRInitError_IPC_ConnectFailed},
  };
  for (const Case& c : cases) {
    SdkAnswer sdk = sdkAnswer(c.env);
    ASSERT_NE(sdk.error, vr::VRInitError_None) << c.what;
    if (c.expected != vr::VRInitError_None) {
      EXPECT_EQ(sdk.error, c.expected) << c.what;
    }
    ASSERT_FALSE(sdk.text.empty()) << c.what;
    EXPECT_EQ(sdk.text.find("vrsim"), std::string::npos) << c.what << ": " << sdk.text;

    std::vector<std::string> vitrdEnv = {"VRSIM_SOCKET=" + socket};
    vitrdEnv.insert(vitrdEnv.end(), c.env.begin(), c.env.end());
    Proc v;
    ASSERT_TRUE(v.start([&] {
      std::vector<std::string> a = {vitrdPath()};
      auto rest = vitrdArgs(prefix());
      a.insert(a.end(), rest.begin(), rest.end());
      return a;
    }(), vitrdEnv));
    EXPECT_EQ(exitCode(v), 75) << c.what << "\n" << v.transcript();
    EXPECT_EQ(lineStarting(v, "VR_Init: "), "VR_Init: " + sdk.text) << c.what << "\n" << v.transcript();

    Proc g;
    ASSERT_TRUE(g.start({gizmodPath(), "--model", dir, "--spec", dir + "/gizmod.json", "--out", dir + "/gizmod-out.json"},
                        vitrdEnv));
    EXPECT_EQ(exitCode(g), 75) << c.what << "\n" << g.transcript();
    EXPECT_EQ(lineStarting(g, "VR_Init: "), "VR_Init: " + sdk.text) << c.what << "\n" << g.transcript();
  }
}

// `vrsim env` names the runtime module's directory and the socket; its values survive the shell's
// eval unchanged, whatever characters the socket path holds.
TEST_F(SdkRuntime, EnvLinesPointAtTheRuntimeModuleAndEvalKeepsThePath) {
  std::string odd = dir + "/it's a $HOME `x` \"sock\"";
  int code = -1;
  std::string printed = runCommand({vrsimPath(), "env", "--socket", odd}, code);
  ASSERT_EQ(code, 0) << printed;
  std::string shown = runCommand(
      {"/bin/sh", "-c",
       "eval \"$(\"$0\" env --socket \"$1\")\" && printf '%s\\n%s\\n%s\\n%s\\n' \"$VR_OVERRIDE\" \"$VRSIM_SOCKET\" "
       "\"$VR_CONFIG_PATH\" \"$VR_LOG_PATH\"",
       vrsimPath(), odd},
      code);
  ASSERT_EQ(code, 0) << shown;
  std::vector<std::string> values;
  size_t at = 0;
  for (size_t nl; (nl = shown.find('\n', at)) != std::string::npos; at = nl + 1) values.push_back(shown.substr(at, nl - at));
  ASSERT_EQ(values.size(), 4u) << shown;
  struct stat st;
  EXPECT_EQ(stat((values[0] + "/bin/linux64/vrclient.so").c_str(), &st), 0) << values[0];
  EXPECT_EQ(values[1], odd);
  EXPECT_FALSE(values[2].empty());
  EXPECT_FALSE(values[3].empty());
  EXPECT_NE(printed.find("export VR_OVERRIDE="), std::string::npos) << printed;
}

// `vrsim run --register` names itself in the user's path registry while it runs, so that an
// application that ignores the environment finds it; another runtime's registry is left alone.
TEST_F(SdkRuntime, RegisterWritesThePathRegistryWhileRunningAndNeverReplacesAnothers) {
  std::string config = dir + "/config";
  std::string registry = config + "/openvr/openvrpaths.vrpath";
  std::string sock = dir + "/registered.sock";
  std::vector<std::string> appEnv = {"VR_OVERRIDE=", "VR_CONFIG_PATH=", "VR_LOG_PATH=", "XDG_CONFIG_HOME=" + config,
                                     "VRSIM_SOCKET=" + sock};
  auto readRegistry = [&] {
    std::string text;
    std::FILE* f = std::fopen(registry.c_str(), "r");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
  };
  {
    Proc sim;
    ASSERT_TRUE(sim.start({vrsimPath(), "run", "--register", "--socket", sock}, {"XDG_CONFIG_HOME=" + config}));
    ASSERT_GE(sim.waitLine("vrsim ready", 5000), 0) << sim.transcript();
    EXPECT_GE(sim.findLine("vrsim: registered as the OpenVR runtime in " + registry), 0) << sim.transcript();
    EXPECT_NE(readRegistry().find("openvr-runtime"), std::string::npos) << readRegistry();
    SdkAnswer a = sdkAnswer(appEnv);
    EXPECT_EQ(a.error, vr::VRInitError_None) << a.text;
    int code = 0;
    runCommand({vrsimPath(), "ctl", "--socket", sock, "stop"}, code);
    ASSERT_TRUE(sim.waitExit(5000));
    EXPECT_GE(sim.findLine("vrsim: removed the OpenVR path registry"), 0) << sim.transcript();
    EXPECT_EQ(readRegistry(), "");
  }
  {
    const std::string theirs = "{\"runtime\": [\"/opt/another/runtime\"], \"version\": 1}\n";
    std::FILE* f = std::fopen(registry.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(theirs.c_str(), f);
    std::fclose(f);
    Proc sim;
    ASSERT_TRUE(sim.start({vrsimPath(), "run", "--socket", sock, "--register"}, {"XDG_CONFIG_HOME=" + config}));
    ASSERT_GE(sim.waitLine("vrsim ready", 5000), 0) << sim.transcript();
    EXPECT_GE(sim.findLine(registry + " names another runtime; not replacing it"), 0) << sim.transcript();
    int code = 0;
    runCommand({vrsimPath(), "ctl", "--socket", sock, "stop"}, code);
    ASSERT_TRUE(sim.waitExit(5000));
    EXPECT_EQ(readRegistry(), theirs);
  }
}

// The registry's temporary name is in the user's own directory, but what lies there may have been
// put by anyone who could write it earlier (or by a crash): a link there is neither followed nor
// written through, so the file it names keeps its bytes and the registry is a file of its own.
TEST_F(SdkRuntime, RegisterNeverWritesThroughALinkAtItsTemporaryName) {
  std::string config = dir + "/config";
  std::string registry = config + "/openvr/openvrpaths.vrpath";
  std::string victim = dir + "/victim.txt";
  ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((config + "/openvr").c_str(), 0700), 0);
  std::FILE* f = std::fopen(victim.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("precious\n", f);
  std::fclose(f);
  ASSERT_EQ(symlink(victim.c_str(), (registry + ".vrsim-tmp").c_str()), 0);
  std::string sock = dir + "/linked.sock";
  Proc sim;
  ASSERT_TRUE(sim.start({vrsimPath(), "run", "--register", "--socket", sock}, {"XDG_CONFIG_HOME=" + config}));
  ASSERT_GE(sim.waitLine("vrsim ready", 5000), 0) << sim.transcript();
  EXPECT_GE(sim.findLine("vrsim: registered as the OpenVR runtime in " + registry), 0) << sim.transcript();
  struct stat st;
  ASSERT_EQ(lstat(registry.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the registry is a link";
  int code = 0;
  runCommand({vrsimPath(), "ctl", "--socket", sock, "stop"}, code);
  ASSERT_TRUE(sim.waitExit(5000));
  char buf[64] = {};
  f = std::fopen(victim.c_str(), "r");
  ASSERT_NE(f, nullptr);
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "precious\n");
}

// Two vrsims that register write the same registry; the first to stop leaves the one the second
// wrote (it still runs and applications still need it), and the second removes it at its stop.
TEST_F(SdkRuntime, TheFirstOfTwoRegisteredVrsimsToStopLeavesTheSecondsRegistry) {
  std::string config = dir + "/config";
  std::string registry = config + "/openvr/openvrpaths.vrpath";
  std::string first = dir + "/first.sock", second = dir + "/second.sock";
  Proc a, b;
  ASSERT_TRUE(a.start({vrsimPath(), "run", "--register", "--socket", first}, {"XDG_CONFIG_HOME=" + config}));
  ASSERT_GE(a.waitLine("vrsim ready", 5000), 0) << a.transcript();
  ASSERT_TRUE(b.start({vrsimPath(), "run", "--register", "--socket", second}, {"XDG_CONFIG_HOME=" + config}));
  ASSERT_GE(b.waitLine("vrsim ready", 5000), 0) << b.transcript();
  int code = 0;
  runCommand({vrsimPath(), "ctl", "--socket", first, "stop"}, code);
  ASSERT_TRUE(a.waitExit(5000));
  struct stat st;
  EXPECT_EQ(stat(registry.c_str(), &st), 0) << a.transcript();
  EXPECT_EQ(a.findLine("vrsim: removed the OpenVR path registry"), -1) << a.transcript();
  runCommand({vrsimPath(), "ctl", "--socket", second, "stop"}, code);
  ASSERT_TRUE(b.waitExit(5000));
  EXPECT_GE(b.findLine("vrsim: removed the OpenVR path registry"), 0) << b.transcript();
  EXPECT_NE(stat(registry.c_str(), &st), 0);
}
