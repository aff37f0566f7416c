// The matchmaking request: which mod the player wants to play and between which
// belt limits (qi values). The program keeps one, preset at start-up; its mode is
// what the "matchmakemod" line sends. Its text forms and the score of how well two
// requests fit. Main thread only (the texts share one buffer).
#pragma once

constexpr int MATCHMAKE_MODE_SIZE = 64;  // 63 characters and the terminator
constexpr int MATCHMAKE_TEXT_SIZE = 1024;

struct MatchmakeRequest {
  char mode[MATCHMAKE_MODE_SIZE];  // mod file name; "*" fits any mode
  int value;  // the requester's own qi
  int min;    // lowest qi of an acceptable opponent
  int max;    // highest qi of an acceptable opponent; 0: no upper limit
};
extern MatchmakeRequest matchmake_request;

// Set while the player waits to be matched (what the HUD would show as
// "MATCHMAKING"); leaving a room to join another (net_leave_room) clears it.
extern int matchmake_flag;

// Copies the mode (cut to 63 characters; null leaves it) and the three values.
void matchmake_set_request(MatchmakeRequest *request, const char *mode, int value, int min,
                           int max);

// "%s %i %i" (mode, min, max) and "matchmake %s %i %i\n", in one buffer of 1024
// bytes that the next call of either overwrites.
const char *matchmake_request_text(const MatchmakeRequest *request);
const char *matchmake_line(const MatchmakeRequest *request);
// Reads "mode min max" into request: the mode word is cut to 63 characters (the
// rest of a longer word skipped), the numbers read as "%i" reads them; fields
// missing from the end keep their values, and so does value. 0 when all three were
// read, 1 otherwise.
int matchmake_read_request(const char *text, MatchmakeRequest *request);

// How well two requests fit, 0 not at all. Equal modes give 0, 1 or 2, a "*" mode
// on either side 1, 2 or 3, by how many of the two requesters lie in the other's
// range (a value fits when it is at least min and at most max, or max is 0);
// unequal modes without "*" give 0.
int matchmake_compare(const MatchmakeRequest *a, const MatchmakeRequest *b);
