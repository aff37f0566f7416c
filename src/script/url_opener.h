// Opening a link in the desktop's browser. Links come from other players' chat lines
// and from scripts, so no shell ever sees one: the desktop opener "xdg-open" is started
// directly with the link as its one argument. Main thread only.
#pragma once

// Openers started and not yet reaped; at most this many at once.
constexpr int URL_OPENERS = 16;

// 1 when url may be handed to the opener: "http://" or "https://" followed by at least
// one character, all of them printable ASCII without blanks, quotes and backslashes;
// else 0.
int is_openable_url(const char *url);
// Leaves fullscreen, then starts "xdg-open" (searched on PATH) with url as its one
// argument and returns without waiting for it. 0 when started; 1 when url is refused
// (nothing is started, nothing changes); 2 when it cannot be started, or when
// URL_OPENERS openers are still running.
int open_url(const char *url);
// A stand-in for the desktop opener: when set, launch_browser hands each link to it
// and returns its result, and nothing is started. Null in the game; tests that watch
// the links a window or a script opens set it.
extern int (*url_opener_stand_in)(const char *url);
// Collects the openers that have finished, without waiting for the others.
void reap_url_openers();
// Openers started and not yet collected.
int url_openers_running();
