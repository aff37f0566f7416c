/*
 * Keeps the program's one matchmaking request, turns a request into text and back, and scores how
 * well two of them fit. Both text functions write the same static buffer, so a result must be used
 * or copied before the next call of either. The reader fills the request field by field as it
 * parses, so a line that breaks off leaves it partly changed.
 */
#include "net/matchmake.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "sim/number_lists.h"
#include "sim/util.h"

MatchmakeRequest matchmake_request;
int matchmake_flag = 0;

namespace {

char text_buffer[MATCHMAKE_TEXT_SIZE];

// A max of 0 lifts only the upper bound: with min 5 and max 0, 900 fits and 4 does not.
bool fits(int value, const MatchmakeRequest *range) {
  return value >= range->min && (value <= range->max || range->max == 0);
}

}  // namespace

void matchmake_set_request(MatchmakeRequest *request, const char *mode, int value, int min,
                           int max) {
  if (!request) return;
  if (mode) n_strncpyz(request->mode, mode, sizeof request->mode);
  request->value = value;
  request->min = min;
  request->max = max;
}

const char *matchmake_request_text(const MatchmakeRequest *request) {
  text_buffer[0] = '\0';
  if (request) snprintf(text_buffer, sizeof text_buffer, "%s %i %i", request->mode, request->min, request->max);
  return text_buffer;
}

const char *matchmake_line(const MatchmakeRequest *request) {
  text_buffer[0] = '\0';
  if (request) {
    snprintf(text_buffer, sizeof text_buffer, "matchmake %s %i %i\n", request->mode, request->min, request->max);
  }
  return text_buffer;
}

int matchmake_read_request(const char *text, MatchmakeRequest *request) {
  if (!text || !request) return 1;
  const char *p = text;
  while (isspace(static_cast<unsigned char>(*p))) p++;
  const char *word = p;
  while (*p != '\0' && !isspace(static_cast<unsigned char>(*p))) p++;
  if (p == word) return 1;
  size_t n = static_cast<size_t>(p - word);
  if (n > sizeof request->mode - 1) n = sizeof request->mode - 1;
  memcpy(request->mode, word, n);
  request->mode[n] = '\0';
  if (!(p = scan_int(p, &request->min))) return 1;
  if (!scan_int(p, &request->max)) return 1;
  return 0;
}

int matchmake_compare(const MatchmakeRequest *a, const MatchmakeRequest *b) {
  if (!a || !b) return 0;
  int base = 0;
  // With "*" on either side the score starts at 1 and a's fit lifts it to 2; b's fit then adds 1,
  // so both give 3. Equal modes run the same way from 0 to 2.
  int step = 1;
  if (strcmp(a->mode, "*") == 0 || strcmp(b->mode, "*") == 0) {
    base = 1;
    step = 2;
  } else if (strcmp(a->mode, b->mode) != 0) {
    return 0;
  }
  int score = base;
  if (fits(a->value, b)) score = step;
  if (fits(b->value, a)) score += 1;
  return score;
}
