// The outer limit of a test's wait for an event (a peer's line or close, a
// thread's end, a fake's start or exit, a connect beside the frames): it only ends
// a test that hung. No passing run comes near it, however busy the machine; what a
// test measures runs on an injected clock instead (TestNetClock, the budgets'
// clocks, the list fetch's clock).
#pragma once

constexpr int TEST_HANG_SECONDS = 120;
