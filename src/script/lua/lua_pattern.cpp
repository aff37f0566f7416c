// The scripts' pattern functions (lua_pattern.h): Lua 5.1's patterns as its
// reference manual gives them, with the library's results, quirks and messages,
// and two bounds the library lacks: a recursion depth and a step count per call.
//
// As in the library, a pattern ends at its first zero byte (it is read as C text)
// while the subject is the whole string, and a pattern item is read where it is
// met, so a malformed pattern is reported only when the matcher reaches the fault.
//
// Matching raises Lua errors (longjmp through these frames): nothing here may own
// anything that needs a destructor.
#include "script/lua/lua_pattern.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/lua/lua_budget.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

constexpr char ESC = '%';
// A pattern with none of these is searched for as plain text by find.
constexpr const char *SPECIALS = "^$*+?.([%-";
// A capture's length while it is open, and for a position capture "()".
constexpr ptrdiff_t CAP_UNFINISHED = -1;
constexpr ptrdiff_t CAP_POSITION = -2;

long long step_limit = LUA_PATTERN_STEPS;

int uchar(char c) { return static_cast<unsigned char>(c); }

struct Capture {
  const char *init;
  ptrdiff_t len;  // or CAP_UNFINISHED, CAP_POSITION
};

// One call's matching: the subject, the captures, and what is left of the bounds.
struct MatchState {
  lua_State *L;
  const char *src_init;
  const char *src_end;
  int level;        // captures started
  int depth_left;   // recursion levels left
  long countdown;   // steps left before the next look (look)
  long long steps;  // steps taken up to the last look
  Capture capture[LUA_MAXCAPTURES];
};

[[noreturn]] void pattern_error(lua_State *L, const char *message) {
  luaL_error(L, "%s", message);
  abort();  // not reached: luaL_error does not return
}

void start_state(MatchState *ms, lua_State *L, const char *subject, size_t length) {
  ms->L = L;
  ms->src_init = subject;
  ms->src_end = subject + length;
  ms->level = 0;
  ms->depth_left = LUA_PATTERN_DEPTH;
  ms->countdown = LUA_PATTERN_CHECK_STEPS;
  ms->steps = 0;
}

// Every LUA_PATTERN_CHECK_STEPS steps: the call's own limit, then the running
// entry's clock and quit request, which raise the script's stop when due.
void look(MatchState *ms) {
  ms->steps += LUA_PATTERN_CHECK_STEPS - ms->countdown;
  ms->countdown = LUA_PATTERN_CHECK_STEPS;
  if (ms->steps > step_limit) {
    char message[64];
    snprintf(message, sizeof message, "pattern too complex (more than %lld steps)", step_limit);
    pattern_error(ms->L, message);
  }
  lua_budget_check(ms->L);
}

inline void charge(MatchState *ms, long steps) {
  if ((ms->countdown -= steps) <= 0) look(ms);
}

bool class_matches(int c, int cl) {
  int res;
  switch (tolower(cl)) {
    case 'a': res = isalpha(c); break;
    case 'c': res = iscntrl(c); break;
    case 'd': res = isdigit(c); break;
    case 'l': res = islower(c); break;
    case 'p': res = ispunct(c); break;
    case 's': res = isspace(c); break;
    case 'u': res = isupper(c); break;
    case 'w': res = isalnum(c); break;
    case 'x': res = isxdigit(c); break;
    case 'z': res = c == 0; break;
    default: return cl == c;  // an escaped character stands for itself
  }
  // An upper-case class letter is the complement.
  return islower(cl) ? res != 0 : res == 0;
}

// A set "[...]": p at its '[', end at its closing ']'. A '-' is a range only
// between two characters inside the set; "%x" inside is a class or that character.
bool set_matches(int c, const char *p, const char *end) {
  bool hit = true;  // what finding c means: false for a complement "[^...]"
  if (p[1] == '^') {
    hit = false;
    p++;
  }
  while (++p < end) {
    if (*p == ESC) {
      p++;
      if (class_matches(c, uchar(*p))) return hit;
    } else if (p[1] == '-' && p + 2 < end) {
      p += 2;
      if (uchar(p[-2]) <= c && c <= uchar(*p)) return hit;
    } else if (uchar(*p) == c) {
      return hit;
    }
  }
  return !hit;
}

// Where the single-character item at p ends (its repetition mark, if any, is
// there). The first character of a set is part of it even when it is ']'.
const char *item_end(MatchState *ms, const char *p) {
  switch (*p++) {
    case ESC:
      if (*p == '\0') pattern_error(ms->L, "malformed pattern (ends with '%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      do {
        if (*p == '\0') pattern_error(ms->L, "malformed pattern (missing ']')");
        if (*(p++) == ESC && *p != '\0') p++;  // "%]" does not close the set
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

bool single_matches(int c, const char *p, const char *ep) {
  switch (*p) {
    case '.': return true;
    case ESC: return class_matches(c, uchar(p[1]));
    case '[': return set_matches(c, p, ep - 1);
    default: return uchar(*p) == c;
  }
}

// "%bxy" at s (p at x): the end of the balanced run, or null. A "%b" without its
// two characters is 5.1's "unbalanced pattern" (later versions word it otherwise).
const char *match_balance(MatchState *ms, const char *s, const char *p) {
  if (p[0] == '\0' || p[1] == '\0') pattern_error(ms->L, "unbalanced pattern");
  if (s >= ms->src_end || *s != p[0]) return nullptr;
  const char open = p[0];
  const char close = p[1];
  const char *start = s;
  int open_count = 1;
  while (++s < ms->src_end) {
    // A close is looked for first: "%bxx" ends at the next x.
    if (*s == close) {
      if (--open_count == 0) {
        charge(ms, (s - start) >> 2);
        return s + 1;
      }
    } else if (*s == open) {
      open_count++;
    }
  }
  charge(ms, (s - start) >> 2);
  return nullptr;
}

int check_capture(MatchState *ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == CAP_UNFINISHED) {
    pattern_error(ms->L, "invalid capture index");
  }
  return l;
}

int capture_to_close(MatchState *ms) {
  for (int level = ms->level - 1; level >= 0; level--) {
    if (ms->capture[level].len == CAP_UNFINISHED) return level;
  }
  pattern_error(ms->L, "invalid pattern capture");
}

// "%1".."%9": the text of that capture again at s. A position capture never
// matches (its length reads as the largest size).
const char *match_capture(MatchState *ms, const char *s, int l) {
  l = check_capture(ms, l);
  const size_t len = static_cast<size_t>(ms->capture[l].len);
  if (static_cast<size_t>(ms->src_end - s) < len) return nullptr;
  charge(ms, static_cast<long>(len >> 7));
  return memcmp(ms->capture[l].init, s, len) == 0 ? s + len : nullptr;
}

const char *do_match(MatchState *ms, const char *s, const char *p);

// The pattern from p matched at s: the end of the match, or null. Every call is a
// level of the C stack; past LUA_PATTERN_DEPTH the pattern is refused.
const char *match(MatchState *ms, const char *s, const char *p) {
  if (ms->depth_left == 0) {
    char message[64];
    snprintf(message, sizeof message, "pattern too complex (more than %d levels)", LUA_PATTERN_DEPTH);
    pattern_error(ms->L, message);
  }
  ms->depth_left--;
  const char *res = do_match(ms, s, p);
  ms->depth_left++;
  return res;
}

// The item at p..ep repeated as often as it matches, then fewer until the rest
// of the pattern matches. cost: the steps of one test of the item.
const char *max_expand(MatchState *ms, const char *s, const char *p, const char *ep, long cost) {
  ptrdiff_t i = 0;
  while (s + i < ms->src_end && single_matches(uchar(s[i]), p, ep)) {
    i++;
    charge(ms, cost);
  }
  for (; i >= 0; i--) {
    const char *res = match(ms, s + i, ep + 1);
    if (res) return res;
  }
  return nullptr;
}

// The item at p..ep repeated as seldom as the rest of the pattern allows.
const char *min_expand(MatchState *ms, const char *s, const char *p, const char *ep, long cost) {
  for (;;) {
    const char *res = match(ms, s, ep + 1);
    if (res) return res;
    if (s >= ms->src_end || !single_matches(uchar(*s), p, ep)) return nullptr;
    s++;
    charge(ms, cost);
  }
}

const char *start_capture(MatchState *ms, const char *s, const char *p, ptrdiff_t what) {
  const int level = ms->level;
  if (level >= LUA_MAXCAPTURES) pattern_error(ms->L, "too many captures");
  ms->capture[level].init = s;
  ms->capture[level].len = what;
  ms->level = level + 1;
  const char *res = match(ms, s, p);
  if (!res) ms->level--;
  return res;
}

const char *end_capture(MatchState *ms, const char *s, const char *p) {
  const int l = capture_to_close(ms);
  ms->capture[l].len = s - ms->capture[l].init;
  const char *res = match(ms, s, p);
  if (!res) ms->capture[l].len = CAP_UNFINISHED;
  return res;
}

const char *do_match(MatchState *ms, const char *s, const char *p) {
  // Items that leave no choice go round this loop; those with one recurse.
  for (;;) {
    charge(ms, 1);
    switch (*p) {
      case '(':
        if (p[1] == ')') return start_capture(ms, s, p + 2, CAP_POSITION);
        return start_capture(ms, s, p + 1, CAP_UNFINISHED);
      case ')':
        return end_capture(ms, s, p + 1);
      case '\0':
        return s;
      case '$':
        if (p[1] == '\0') return s == ms->src_end ? s : nullptr;
        break;  // elsewhere a '$' is a plain character
      case ESC:
        if (p[1] == 'b') {
          s = match_balance(ms, s, p + 2);
          if (!s) return nullptr;
          p += 4;
          continue;
        }
        if (p[1] == 'f') {
          // A frontier: the set does not hold the character before s (a zero at
          // the start) and holds the one at s (a zero at the end).
          p += 2;
          if (*p != '[') pattern_error(ms->L, "missing '[' after '%f' in pattern");
          const char *ep = item_end(ms, p);
          const int previous = s == ms->src_init ? 0 : uchar(s[-1]);
          const int current = s < ms->src_end ? uchar(*s) : 0;
          if (set_matches(previous, p, ep - 1) || !set_matches(current, p, ep - 1)) return nullptr;
          p = ep;
          continue;
        }
        if (isdigit(uchar(p[1]))) {
          s = match_capture(ms, s, uchar(p[1]));
          if (!s) return nullptr;
          p += 2;
          continue;
        }
        break;  // an escaped character or a class
      default:
        break;
    }
    // One single-character item, perhaps with its repetition mark. A long set
    // costs more than one step for each character it is tried on.
    const char *ep = item_end(ms, p);
    const long cost = 1 + static_cast<long>((ep - p) >> 2);
    if (cost > 1) charge(ms, cost - 1);
    const bool m = s < ms->src_end && single_matches(uchar(*s), p, ep);
    switch (*ep) {
      case '?':
        if (m) {
          const char *res = match(ms, s + 1, ep + 1);
          if (res) return res;
        }
        p = ep + 1;
        continue;
      case '*':
        return max_expand(ms, s, p, ep, cost);
      case '+':
        return m ? max_expand(ms, s + 1, p, ep, cost) : nullptr;
      case '-':
        return min_expand(ms, s, p, ep, cost);
      default:
        if (!m) return nullptr;
        s++;
        p = ep;
        continue;
    }
  }
}

// Pushes capture i; with no captures at all, capture 0 is the whole match s..e.
void push_one_capture(MatchState *ms, int i, const char *s, const char *e) {
  if (i >= ms->level) {
    if (i != 0) pattern_error(ms->L, "invalid capture index");
    lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));
    return;
  }
  const ptrdiff_t len = ms->capture[i].len;
  if (len == CAP_UNFINISHED) pattern_error(ms->L, "unfinished capture");
  if (len == CAP_POSITION) {
    lua_pushinteger(ms->L, ms->capture[i].init - ms->src_init + 1);
  } else {
    lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(len));
  }
}

// Pushes every capture (the whole match when there are none and s is given).
int push_captures(MatchState *ms, const char *s, const char *e) {
  const int count = ms->level == 0 && s ? 1 : ms->level;
  luaL_checkstack(ms->L, count, "too many captures");
  for (int i = 0; i < count; i++) push_one_capture(ms, i, s, e);
  return count;
}

// A position from a script: negative counts back from the end, and what is still
// before the start is 0.
ptrdiff_t relative_position(ptrdiff_t pos, size_t len) {
  if (pos < 0) pos += static_cast<ptrdiff_t>(len) + 1;
  return pos >= 0 ? pos : 0;
}

// find (find true) and match: the first match at or after init.
int find_aux(lua_State *L, bool find) {
  size_t l1 = 0;
  size_t l2 = 0;
  const char *s = luaL_checklstring(L, 1, &l1);
  const char *p = luaL_checklstring(L, 2, &l2);
  ptrdiff_t init = relative_position(luaL_optinteger(L, 3, 1), l1) - 1;
  // 5.1 searches from the end for an init past it (an empty pattern matches there).
  if (init < 0) {
    init = 0;
  } else if (static_cast<size_t>(init) > l1) {
    init = static_cast<ptrdiff_t>(l1);
  }
  if (find && (lua_toboolean(L, 4) || strpbrk(p, SPECIALS) == nullptr)) {
    // Plain text, the whole pattern string: memmem is linear in the subject.
    const char *found = static_cast<const char *>(memmem(s + init, l1 - static_cast<size_t>(init), p, l2));
    if (found) {
      lua_pushinteger(L, found - s + 1);
      lua_pushinteger(L, found - s + static_cast<ptrdiff_t>(l2));
      return 2;
    }
  } else {
    MatchState ms;
    start_state(&ms, L, s, l1);
    const bool anchor = *p == '^';
    if (anchor) p++;
    const char *s1 = s + init;
    do {
      ms.level = 0;
      const char *res = match(&ms, s1, p);
      if (res) {
        if (find) {
          lua_pushinteger(L, s1 - s + 1);
          lua_pushinteger(L, res - s);
          return push_captures(&ms, nullptr, nullptr) + 2;
        }
        return push_captures(&ms, s1, res);
      }
    } while (s1++ < ms.src_end && !anchor);
  }
  lua_pushnil(L);
  return 1;
}

int str_find(lua_State *L) { return find_aux(L, true); }
int str_match(lua_State *L) { return find_aux(L, false); }

// The iterator gmatch returns; upvalues: the subject, the pattern, where to go on.
// In 5.1 a '^' here is a plain character, not an anchor.
int gmatch_step(lua_State *L) {
  size_t ls = 0;
  const char *s = lua_tolstring(L, lua_upvalueindex(1), &ls);
  const char *p = lua_tostring(L, lua_upvalueindex(2));
  const lua_Integer start = lua_tointeger(L, lua_upvalueindex(3));
  // Past the end once an empty match at the end moved on.
  if (static_cast<size_t>(start) > ls) return 0;
  MatchState ms;
  start_state(&ms, L, s, ls);
  for (const char *src = s + start; src <= ms.src_end; src++) {
    ms.level = 0;
    const char *e = match(&ms, src, p);
    if (e) {
      lua_Integer next = e - s;
      if (e == src) next++;  // an empty match: go on one character later
      lua_pushinteger(L, next);
      lua_replace(L, lua_upvalueindex(3));
      return push_captures(&ms, src, e);
    }
  }
  return 0;
}

int str_gmatch(lua_State *L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, gmatch_step, 3);
  return 1;
}

// Adds capture i to the result as push_one_capture gives it (with its errors); a
// text capture is copied without making a Lua string of it first.
void add_capture(MatchState *ms, luaL_Buffer *b, int i, const char *s, const char *e) {
  if (i < ms->level && ms->capture[i].len >= 0) {
    luaL_addlstring(b, ms->capture[i].init, static_cast<size_t>(ms->capture[i].len));
    return;
  }
  push_one_capture(ms, i, s, e);
  luaL_addvalue(b);
}

// A replacement string: "%0" the whole match, "%1".."%9" a capture, '%' before
// any other character that character (a '%' at its very end adds the string's
// closing zero, as 5.1 does).
void add_replacement_text(MatchState *ms, luaL_Buffer *b, const char *s, const char *e) {
  size_t l = 0;
  const char *news = lua_tolstring(ms->L, 3, &l);
  charge(ms, 1 + static_cast<long>(l));
  for (size_t i = 0; i < l; i++) {
    if (news[i] != ESC) {
      luaL_addchar(b, news[i]);
      continue;
    }
    i++;
    if (!isdigit(uchar(news[i]))) {
      luaL_addchar(b, news[i]);
    } else if (news[i] == '0') {
      luaL_addlstring(b, s, static_cast<size_t>(e - s));
    } else {
      add_capture(ms, b, news[i] - '1', s, e);
    }
  }
}

// The replacement of the match s..e: a string, a table looked up with the first
// capture, or a function called with the captures; nil or false keeps the match.
void add_value(MatchState *ms, luaL_Buffer *b, const char *s, const char *e) {
  lua_State *L = ms->L;
  switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      add_replacement_text(ms, b, s, e);
      return;
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      const int n = push_captures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      push_one_capture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      break;
  }
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    lua_pushlstring(L, s, static_cast<size_t>(e - s));
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);
}

// gsub(s, pattern, replacement [, n]): the result, built in a luaL_Buffer (through
// the state's allocator, so against the memory budget), and the count.
int str_gsub(lua_State *L) {
  size_t srcl = 0;
  const char *src = luaL_checklstring(L, 1, &srcl);
  const char *p = luaL_checkstring(L, 2);
  const int tr = lua_type(L, 3);
  const int max_s = luaL_optint(L, 4, static_cast<lua_Integer>(srcl) + 1);
  const bool anchor = *p == '^';
  if (anchor) p++;
  luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                "string/function/table expected");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  MatchState ms;
  start_state(&ms, L, src, srcl);
  int n = 0;
  while (n < max_s) {
    ms.level = 0;
    const char *e = match(&ms, src, p);
    if (e) {
      n++;
      add_value(&ms, &b, src, e);
    }
    if (e && e > src) {
      src = e;
    } else if (src < ms.src_end) {
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor) break;
  }
  luaL_addlstring(&b, src, static_cast<size_t>(ms.src_end - src));
  luaL_pushresult(&b);
  lua_pushinteger(L, n);
  return 2;
}

}  // namespace

void lua_open_bounded_patterns(lua_State *L) {
  // clang-format off
  static const luaL_Reg functions[] = {
    {"find",   str_find},
    {"match",  str_match},
    {"gmatch", str_gmatch},
    {"gsub",   str_gsub},
  };
  // clang-format on
  lua_getglobal(L, LUA_STRLIBNAME);
  for (const luaL_Reg &function : functions) {
    lua_pushcfunction(L, function.func);
    lua_setfield(L, -2, function.name);
  }
  // The library's gfind is its gmatch, the same function.
  lua_getfield(L, -1, "gmatch");
  lua_setfield(L, -2, "gfind");
  lua_pop(L, 1);
}

void lua_set_pattern_step_limit(long long steps) { step_limit = steps > 0 ? steps : LUA_PATTERN_STEPS; }
