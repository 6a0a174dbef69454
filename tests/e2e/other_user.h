// Another local user for multi-user tests, made inside the test's own namespaces: the test runs as
// root in private mount and PID namespaces (isolate.sh), so a forked child that drops to a uid no
// account uses is a stranger to every file and socket of the test, and nothing on the machine
// learns of it. Without root (a user namespace that maps only ourselves) there is no second uid:
// the caller skips.
#pragma once

#include <sys/types.h>

#include <functional>

// A uid and gid that no account of this machine or of the test uses.
inline constexpr uid_t kStrangerUid = 47113;
inline constexpr gid_t kStrangerGid = 47113;

// True when this process can act as another user (root with setresuid in its namespace).
bool canBeAnotherUser();

// Runs `body` in a forked child as kStrangerUid/kStrangerGid (no supplementary groups); the
// child's exit code is body's result. Returns the child's pid, or -1.
pid_t forkAsStranger(const std::function<int()>& body);

// Waits up to `timeoutMs` for the child; its exit code, 128 + signal, or -1 on timeout (the child
// is then killed and reaped).
int waitStranger(pid_t pid, int timeoutMs);
