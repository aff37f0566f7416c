// libcurl's global state, which every web request of the game (the log-in, later
// the downloads) shares: set up once at start-up before any thread starts, torn
// down once at exit, never per request, so that one request's end cannot pull the
// ground from under another that is still running.
#pragma once

// curl_global_init the first time; later calls answer the first one's result.
// 0 ready, 1 libcurl could not be set up.
int web_services_start();
// curl_global_cleanup once, when started; a later start sets up again.
void web_services_stop();
// 1 after a successful start and before the stop.
int web_services_ready();

// True when url's host (as libcurl reads it) is a name host_name_never_resolves
// refuses: the request is answered as libcurl's "could not resolve host" (code 6)
// without handing it to libcurl, whose look-up would send a query off the machine.
bool url_host_never_resolves(const char *url);
