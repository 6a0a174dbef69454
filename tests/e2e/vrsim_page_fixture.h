// vrsim with its web page on a free port, for the end-to-end tests of the page.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vrsim_harness.h"
#include "web_client.h"

class VrsimPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The page's view is drawn on llvmpipe: two threads keep it from crowding the tests beside it.
    setenv("LP_NUM_THREADS", "2", 1);
    std::vector<std::string> banner;
    ASSERT_TRUE(startVrsim(sim, makeScratchDir(), "", {"--http", "0"}, &banner));
    page = pageAddress(banner);
    ASSERT_GT(page.port, 0) << "no page address among the start-up lines";
  }
  void TearDown() override { stopVrsim(sim); }

  // Sends `request` on a new connection and reads one response within `timeoutMs`: its status, or
  // -1 when none came in time.
  int exchange(const std::string& request, std::string& body, int timeoutMs = 3000) const {
    int s = connectTcp(page.port);
    if (s < 0) return -1;
    std::string pending;
    int status = -1;
    if (!sendAll(s, request) || !readResponse(s, pending, status, body, timeoutMs)) status = -1;
    close(s);
    return status;
  }

  Vrsim sim;
  PageAddress page;
};
