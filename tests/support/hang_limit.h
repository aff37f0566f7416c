// The outer limit of a test's wait for an event (a peer's line or close, a
// thread's end, a fake's start or exit, a connect beside the frames): it only ends
// a test that hung. No passing run comes near it, however busy the machine; what a
// test measures runs on an injected clock instead (TestNetClock, the budgets'
// clocks, the list fetch's clock). The fakes of tests/fakes get it on their command
// line (--expect-timeout, support/fake_game_server.cpp), and app/run_kelmorad.sh
// reads it from this line; keep its form.
#pragma once

constexpr int TEST_HANG_SECONDS = 120;
