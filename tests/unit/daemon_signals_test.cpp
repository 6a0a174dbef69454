// The stop and the signals of a daemon's loop: which signal stops and which only asks, that a stop
// keeps the code a subsystem gave, that a request is taken once, and that a signal cuts a wait
// short instead of letting it resume.
#include "daemon_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

using namespace tzo;

namespace {

struct Signals : ::testing::Test {
  void SetUp() override {
    installDaemonSignals(true);
    resetStop();
    while (takeSignalRequest(SignalRequest::Dump) || takeSignalRequest(SignalRequest::LoseOverlays)) {
    }
  }
  void TearDown() override { resetStop(); }
};

}  // namespace

TEST_F(Signals, StopSignalsStopAndKeepTheCodeAlreadyGiven) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    resetStop();
    raise(sig);
    EXPECT_TRUE(stopRequested());
    EXPECT_EQ(stopCode(), ExitCode::Stopped);

    resetStop();
    requestStop(ExitCode::TryLater);
    raise(sig);
    EXPECT_EQ(stopCode(), ExitCode::TryLater);
  }
}

TEST_F(Signals, TheLastRequestedCodeWins) {
  requestStop(ExitCode::TryLater);
  requestStop(ExitCode::SetupError);
  EXPECT_TRUE(stopRequested());
  EXPECT_EQ(stopCode(), ExitCode::SetupError);
  EXPECT_EQ(exitStatus(stopCode()), 1);
  resetStop();
  EXPECT_FALSE(stopRequested());
  EXPECT_EQ(stopCode(), ExitCode::Stopped);
}

TEST_F(Signals, UserSignalsAskOnceAndDoNotStop) {
  struct {
    int sig;
    SignalRequest asked, other;
  } cases[] = {{SIGUSR1, SignalRequest::Dump, SignalRequest::LoseOverlays},
               {SIGUSR2, SignalRequest::LoseOverlays, SignalRequest::Dump}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    raise(c.sig);
    raise(c.sig);  // two before the loop looks: still one action
    EXPECT_TRUE(signalRequestPending(c.asked));
    EXPECT_FALSE(signalRequestPending(c.other));
    EXPECT_TRUE(takeSignalRequest(c.asked));
    EXPECT_FALSE(takeSignalRequest(c.asked));
    EXPECT_FALSE(stopRequested());
  }
}

TEST_F(Signals, AWriteToAGoneReaderFailsInsteadOfKilling) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  errno = 0;
  EXPECT_EQ(write(p[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(p[1]);
}

TEST_F(Signals, ASignalEndsAWaitRatherThanResumingIt) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const pthread_t waiter = pthread_self();
  // The signal comes first; the byte only later, so a wait resumed after the signal would read it.
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(waiter, SIGTERM);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    (void)!write(p[1], "x", 1);
  });
  char c;
  errno = 0;
  ssize_t n = read(p[0], &c, 1);
  int err = errno;
  other.join();
  EXPECT_EQ(n, -1);
  EXPECT_EQ(err, EINTR);
  EXPECT_TRUE(stopRequested());
  close(p[0]);
  close(p[1]);
}
