// Files, directories and the text helpers shared by every subsystem. All texts are
// 8-bit and 0-terminated. A null text given to a text helper is treated as the empty
// text (or the call returns early when there is nothing to write to), so that a
// missing value from the network or a file never crashes the game.
#include "sim/util.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/mem.h"

// ---- files and directories ----

namespace {

// True for files and directories alike; file_exists only sees readable files.
bool path_exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

char *copy_text(const char *text, int tag) {
  size_t n = strlen(text);
  char *copy = static_cast<char *>(mem_alloc(n + 1, tag));
  memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

int file_exists(const char *path) {
  if (!path) return 0;
  FILE *f = fopen(path, "rb");
  if (!f) return 0;
  fclose(f);
  return 1;
}

int is_writable(const char *path) {
  if (!path) return 0;
  return access(path, W_OK) == 0 ? 1 : 0;
}

void create_parent_dirs(const char *path) {
  if (!path || path_exists(path)) return;
  char *copy = copy_text(path, ALLOC_PARENT_DIRS);
  char *last = strrchr(copy, '/');
  if (last) {
    *last = '\0';
    bool parent_exists = path_exists(copy);
    *last = '/';
    // Every directory up to and including the one before the last '/' is made; for
    // an absolute path the first step names the empty text and simply fails.
    if (!parent_exists) {
      for (char *p = copy; p <= last; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        mkdir(copy, 0777);
        *p = '/';
      }
    }
  }
  mem_free(copy, ALLOC_PARENT_DIRS);
}

void create_dirs_from(const char *path, int start) {
  if (!path) return;
  size_t len = strlen(path);
  size_t from = start > 0 ? static_cast<size_t>(start) : 0;
  if (from >= len) return;
  char *copy = copy_text(path, ALLOC_PATHS);
  for (size_t i = from; i < len; ++i) {
    if (copy[i] != '/') continue;
    copy[i] = '\0';
    mkdir(copy, 0777);
    copy[i] = '/';
  }
  mem_free(copy, ALLOC_PATHS);
}

const char *data_file_path(const char *path, int /*for_writing*/) { return path; }

struct DirList {
  DIR *dir;  // null when the directory did not open: the listing is then empty
};

DirList *dir_open(const char *path) {
  DirList *list = static_cast<DirList *>(mem_alloc(sizeof(DirList), ALLOC_PATHS));
  list->dir = path ? opendir(path) : nullptr;
  return list;
}

struct dirent *dir_read(DirList *list) {
  if (!list || !list->dir) return nullptr;
  return readdir(list->dir);
}

int dir_close(DirList *list) {
  if (!list) return 0;
  int rc = list->dir ? closedir(list->dir) : 0;
  mem_free(list, ALLOC_PATHS);
  return rc == 0 ? 0 : -1;
}

namespace {

bool safe_path_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_';
}

// One component [begin, end): non-empty, no leading '.', only safe characters.
bool safe_component(const char *begin, const char *end) {
  if (begin == end || *begin == '.') return false;
  for (const char *p = begin; p < end; ++p)
    if (!safe_path_char(*p)) return false;
  return true;
}

}  // namespace

int is_safe_path(const char *path, int allow_dirs) {
  if (!path) return 0;
  const char *p = path;
  for (;;) {
    const char *begin = p;
    while (*p && *p != '/') ++p;
    if (*p == '\0') return (p == begin || safe_component(begin, p)) ? 1 : 0;
    if (!allow_dirs || !safe_component(begin, p)) return 0;
    ++p;
  }
}

int is_safe_path_with_dirs(const char *path) { return is_safe_path(path, 1); }

namespace {

char *g_user_dir = nullptr;
char *g_data_dir = nullptr;
int g_cwd_not_writable = 0;

char *g_scratch = nullptr;
size_t g_scratch_capacity = 0;

}  // namespace

void find_data_dirs() {
  free_data_dirs();
  g_cwd_not_writable = is_writable(".") ? 0 : 1;

  const char *data = getenv("KELMORAD_DATA");
  g_data_dir = copy_text(data ? data : ".", ALLOC_PATHS);

  const char *home = getenv("HOME");
  if (home) {
    static const char kSuffix[] = "/.kelmorad";
    size_t n = strlen(home) + sizeof(kSuffix);  // sizeof counts the terminator
    g_user_dir = static_cast<char *>(mem_alloc(n, ALLOC_PATHS));
    snprintf(g_user_dir, n, "%s%s", home, kSuffix);
    // create_parent_dirs makes the directories of a file path, so name a file
    // inside the user directory: the trailing '/' makes the directory itself.
    char *with_slash = static_cast<char *>(mem_alloc(n + 1, ALLOC_PATHS));
    snprintf(with_slash, n + 1, "%s/", g_user_dir);
    create_parent_dirs(with_slash);
    mem_free(with_slash, ALLOC_PATHS);
  } else {
    g_user_dir = copy_text(".", ALLOC_PATHS);
  }
}

void free_data_dirs() {
  mem_free(g_user_dir, ALLOC_PATHS);
  mem_free(g_data_dir, ALLOC_PATHS);
  mem_free(g_scratch, ALLOC_PATHS);
  g_user_dir = g_data_dir = g_scratch = nullptr;
  g_scratch_capacity = 0;
}

// Before find_data_dirs (or after free_data_dirs) both directories read as ".".
const char *get_data_dir() { return g_data_dir ? g_data_dir : "."; }
const char *get_user_dir() { return g_user_dir ? g_user_dir : "."; }
int get_cwd_not_writable() { return g_cwd_not_writable; }

const char *scratch_copy(const char *text) {
  if (!text) text = "";
  size_t need = strlen(text) + 1;
  if (need > g_scratch_capacity) {
    g_scratch = static_cast<char *>(g_scratch ? mem_realloc(g_scratch, need, ALLOC_PATHS)
                                              : mem_alloc(need, ALLOC_PATHS));
    g_scratch_capacity = need;
  }
  memcpy(g_scratch, text, need);
  return g_scratch;
}

// ---- strings ----

char *n_strncpyz(char *dst, const char *src, int size) {
  if (!src) {
    fputs("n_strncpyz: NULL src", stderr);
    return dst;
  }
  if (size < 1) {
    fputs("n_strncpyz: destsize < 1", stderr);
    return dst;
  }
  if (!dst) return dst;
  // strncpy zero-fills: every one of the size bytes is written, on purpose, so a
  // slot copied into a network packet never carries stale bytes.
  strncpy(dst, src, static_cast<size_t>(size) - 1);
  dst[size - 1] = '\0';
  return dst;
}

namespace {

constexpr size_t kMessageSize = 32000;
// The audio thread formats too, so each thread gets its own pair.
thread_local char t_message[2][kMessageSize];
thread_local unsigned t_message_calls = 0;

}  // namespace

const char *format_message(const char *format, ...) {
  char *buf = t_message[t_message_calls & 1u];
  ++t_message_calls;
  if (!format) {
    buf[0] = '\0';
    return buf;
  }
  va_list args;
  va_start(args, format);
  vsnprintf(buf, kMessageSize, format, args);
  va_end(args);
  return buf;
}

namespace {

bool is_line_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Cuts trailing characters matched by trailing (down to the empty text) and
// returns a pointer past the leading ones matched by leading.
template <typename TrailingFn, typename LeadingFn>
char *trim_with(char *text, TrailingFn trailing, LeadingFn leading) {
  if (!text) return text;
  size_t n = strlen(text);
  while (n > 0 && trailing(text[n - 1])) text[--n] = '\0';
  while (*text && leading(*text)) ++text;
  return text;
}

}  // namespace

char *trim_whitespace(char *text) {
  return trim_with(
      text, is_line_space, [](char c) { return c == '\t' || c == ' '; });
}

char *trim_quotes(char *text) {
  return trim_with(
      text, [](char c) { return is_line_space(c) || c == '"'; },
      [](char c) { return c == '\t' || c == ' ' || c == '"'; });
}

char *sanitize_filename(char *text) {
  if (!text) return text;
  char *out = text;
  for (const char *in = text; *in; ++in) {
    if (!strchr("~!./\\*&|+':;<> ", *in)) *out++ = *in;
  }
  *out = '\0';
  return text;
}

void replace_all(char *dst, size_t dst_size, const char *text, const char *pattern,
                 const char *replacement) {
  if (!dst || dst_size == 0) return;
  if (!text) text = "";
  if (!replacement) replacement = "";
  size_t pattern_len = pattern ? strlen(pattern) : 0;
  size_t out = 0;
  size_t room = dst_size - 1;
  auto put = [&](const char *s, size_t n) {
    size_t take = n < room - out ? n : room - out;
    memcpy(dst + out, s, take);
    out += take;
  };
  const char *pos = text;
  if (pattern_len > 0) {
    size_t replacement_len = strlen(replacement);
    while (const char *hit = strstr(pos, pattern)) {
      put(pos, static_cast<size_t>(hit - pos));
      put(replacement, replacement_len);
      pos = hit + pattern_len;
    }
  }
  put(pos, strlen(pos));
  dst[out] = '\0';
}

int split_at_tab(const char *src, char *dst) {
  if (!src) {
    if (dst) dst[0] = '\0';
    return 0;
  }
  const char *tab = strchr(src, '\t');
  size_t n = tab ? static_cast<size_t>(tab - src) : strlen(src);
  if (dst) {
    memcpy(dst, src, n);
    dst[n] = '\0';
  }
  return tab ? static_cast<int>(n) + 1 : 0;
}

char *ascii_to_upper(char *text) {
  if (!text) return text;
  for (char *p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  return text;
}

char *ascii_to_lower(char *text) {
  if (!text) return text;
  for (char *p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  return text;
}

char *collapse_blanks(char *text) {
  if (!text) return text;
  char *out = text;
  for (const char *in = text; *in; ++in) {
    if (*in == ' ' && out > text && out[-1] == ' ') continue;
    *out++ = *in;
  }
  *out = '\0';
  return text;
}

int copy_single_blanks(char *dst, const char *src, int size) {
  if (!dst || size < 1) return 0;
  if (!src) src = "";
  int n = 0;
  for (const char *in = src; *in && n < size - 1; ++in) {
    if (in[0] == ' ' && in[1] == ' ') continue;
    dst[n++] = *in;
  }
  dst[n] = '\0';
  return n;
}

// Returns 1 when cut. Lengths are full size_t, so a text past 255 characters is cut
// at the right place instead of at a wrapped 8-bit length.
int cut_suffix(char *text, int n) {
  if (!text || n < 0) return 0;
  size_t len = strlen(text);
  if (len < static_cast<size_t>(n)) return 0;
  text[len - static_cast<size_t>(n)] = '\0';
  return 1;
}

int pad_copy(const char *src, char *dst, int max, int width) {
  if (!dst || max < 0) return 0;
  if (!src) src = "";
  int n = 0;
  while (n < max && src[n]) {
    dst[n] = src[n];
    ++n;
  }
  int pad_to = width < max ? width : max;
  while (n < pad_to) dst[n++] = ' ';
  dst[n] = '\0';
  return n;
}

void wrap_at_blanks(const char *src, int width, char *dst, int size) {
  if (!dst || size < 1) return;
  dst[0] = '\0';
  if (size < 2 || !src) return;
  int n = 0;
  int line = 0;
  for (const char *in = src; *in && n < size - 1; ++in) {
    char c = *in;
    if (c == ' ' && line >= width) c = '\n';
    dst[n++] = c;
    line = (c == '\n') ? 0 : line + 1;
  }
  dst[n] = '\0';
}

int wrap_lines(const char *src, int width, char (*lines)[WRAP_LINE_SIZE], int count) {
  if (!lines || count <= 0) return 0;
  if (!src) src = "";
  constexpr size_t kMaxLine = WRAP_LINE_SIZE - 1;
  int filled = 0;
  auto emit = [&](const char *begin, size_t n) {
    if (n > kMaxLine) n = kMaxLine;
    memcpy(lines[filled], begin, n);
    lines[filled][n] = '\0';
    ++filled;
  };

  const char *line = src;          // start of the current line
  const char *last_blank = nullptr;  // last blank seen while the line held <= width
  const char *p = src;
  while (*p && filled < count) {
    size_t held = static_cast<size_t>(p - line);
    if (*p == '\n' || *p == '\r') {
      emit(line, held);
      line = p + 1;
      last_blank = nullptr;
    } else if (*p == ' ' && static_cast<long>(held) > width) {
      // Break at the last blank that still fitted; a single word longer than the
      // width has none, and then breaks at this blank instead of losing a character.
      const char *cut = last_blank ? last_blank : p;
      emit(line, static_cast<size_t>(cut - line));
      line = cut + 1;
      last_blank = nullptr;
      p = line;
      continue;
    } else if (held >= kMaxLine) {
      // No blank to break at and the slot is full: cut hard, keep going.
      emit(line, held);
      line = p;
      last_blank = nullptr;
      continue;
    } else if (*p == ' ') {
      last_blank = p;
    }
    ++p;
  }
  if (filled < count && *line) emit(line, strlen(line));
  for (int i = filled; i < count; ++i) lines[i][0] = '\0';
  return filled;
}

const char *mask_text(const char *text, char ch) {
  static char buf[128];
  size_t n = text ? strlen(text) : 0;
  if (n > sizeof(buf) - 1) n = sizeof(buf) - 1;
  memset(buf, ch, n);
  buf[n] = '\0';
  return buf;
}

int is_printable_ascii(const char *text) {
  if (!text) return 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
    if (*p < 32 || *p > 126) return 0;
  return 1;
}

namespace {

// The length of the UTF-8 character at p (at most n bytes there) when it is a
// whole, shortest-form character that is not a C1 control; 0 otherwise.
size_t shown_character_length(const unsigned char *p, size_t n) {
  const unsigned char c = p[0];
  size_t length = 0;
  unsigned int code = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07u;
  } else {
    return 0;
  }
  if (length > n) return 0;
  for (size_t i = 1; i < length; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3Fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF || (code >= 0x80 && code <= 0x9F)) return 0;
  return length;
}

}  // namespace

char *escape_control_text(const char *text, char *out, size_t size) {
  if (!out || size == 0) return out;
  out[0] = '\0';
  if (!text) return out;
  size_t n = strlen(text);
  const bool line_end = n > 0 && text[n - 1] == '\n' && size > 1;
  if (line_end) {
    n--;
    size--;  // room for the line feed
  }
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  size_t used = 0;
  for (size_t i = 0; i < n;) {
    size_t take = 0;
    char piece[5];
    if (p[i] >= 0x20 && p[i] < 0x7F) {
      take = 1;
      piece[0] = static_cast<char>(p[i]);
    } else if (p[i] >= 0x80 && (take = shown_character_length(p + i, n - i)) > 0) {
      memcpy(piece, p + i, take);
    } else {
      snprintf(piece, sizeof piece, "\\x%02x", p[i]);
      if (used + 4 >= size) break;
      memcpy(out + used, piece, 4);
      used += 4;
      i++;
      continue;
    }
    if (used + take >= size) break;
    memcpy(out + used, piece, take);
    used += take;
    i += take;
  }
  if (line_end) out[used++] = '\n';
  out[used] = '\0';
  return out;
}

const char *yes_no(int a, int b) { return (a & b) ? "Yes" : "No"; }

void find_link(const char *text, int *start, int *end) {
  if (!start) return;
  *start = -1;
  if (!text) return;
  const char *hit = strstr(text, "http://");
  if (!hit) hit = strstr(text, "www.");
  if (!hit) return;
  *start = static_cast<int>(hit - text);
  if (!end) return;
  const char *blank = strchr(hit, ' ');
  *end = blank ? static_cast<int>(blank - text) - 1 : static_cast<int>(strlen(text)) - 1;
}

namespace {

// The walk shared by both list splitters; flags may be null (no flags wanted).
int split_names(const char *text, char (*names)[NAME_SLOT_SIZE], int *flags, int first, int max) {
  if (!names || first < 0 || first > max) return 0;
  if (!text || text[0] == '\0' || strcmp(text, "\n") == 0) {
    names[first][0] = '\0';
    return 0;
  }
  if (first == max) {
    names[first][0] = '\0';
    return 0;
  }
  int slot = first;
  int len = 0;
  bool after_blank = false;
  for (const char *p = text;; ++p) {
    if (*p == '\0' || *p == '\t' || *p == '\n') {
      names[slot][len] = '\0';
      if (*p == '\0' || slot + 1 >= max) break;
      ++slot;
      len = 0;
      after_blank = false;
    } else if (after_blank) {
      if (flags) flags[slot] = (*p >= '0' && *p <= '9') ? *p - '0' : 0;
    } else if (flags && *p == ' ') {
      after_blank = true;
    } else if (len < NAME_SLOT_SIZE - 1) {
      names[slot][len++] = *p;  // longer names are cut to fit the slot
    }
  }
  names[slot + 1][0] = '\0';
  return slot + 2;
}

}  // namespace

int split_name_list(const char *text, char (*names)[NAME_SLOT_SIZE], int first, int max) {
  return split_names(text, names, nullptr, first, max);
}

int split_name_list_flags(const char *text, char (*names)[NAME_SLOT_SIZE], int *flags, int first,
                          int max) {
  return split_names(text, names, flags, first, max);
}

void strip_clan_tag(char *name) {
  if (!name) return;
  char *open = strchr(name, '[');
  char *close = strchr(name, ']');
  if (!open || !close || close <= open + 1 || close[1] == '\0') return;
  memmove(open, close + 1, strlen(close + 1) + 1);
}

namespace {

// Copies n characters of src, cut to size - 1, and terminates.
void copy_cut(char *dst, const char *src, size_t n, int size) {
  if (!dst || size < 1) return;
  size_t room = static_cast<size_t>(size) - 1;
  if (n > room) n = room;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

void split_clan_tag(const char *name, int size, char *clan_out, char *name_out) {
  if (!name) name = "";
  const char *open = strpbrk(name, "[({");
  const char *close = strpbrk(name, "})]");
  if (open && close && close > open + 1 && close[1] != '\0') {
    copy_cut(clan_out, open + 1, static_cast<size_t>(close - open - 1), size);
    copy_cut(name_out, close + 1, strlen(close + 1), size);
  } else {
    copy_cut(clan_out, "", 0, size);
    copy_cut(name_out, name, strlen(name), size);
  }
}

void split_player_name(const char *name, int size, char *clan_out, char *name_out) {
  split_clan_tag(name, size, clan_out, name_out);
  if (size >= 1) ascii_to_lower(name_out);
}
