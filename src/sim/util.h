// Small services every subsystem calls: files and directories, the bounded copy,
// the rotating message formatter and the text helpers of names and chat lines.
#pragma once

#include <cstddef>

struct dirent;

// ---- files and directories ----

// 1 when the file opens for reading, else 0.
int file_exists(const char *path);
// 1 when the path may be written (access test), else 0.
int is_writable(const char *path);
// Creates the missing directories of a file path (errors ignored).
void create_parent_dirs(const char *path);
// For every '/' at or after start in path, creates the directory before it.
void create_dirs_from(const char *path, int start);
// Every data-file path passes through here; all files are relative to the working
// directory, so the path comes back unchanged.
const char *data_file_path(const char *path, int for_writing);

struct DirList;
// Opens a listing; a directory that does not open gives a listing with no entries.
DirList *dir_open(const char *path);
// Next entry, or null at the end.
struct dirent *dir_read(DirList *list);
// Closes and frees; -1 when closing failed, else 0.
int dir_close(DirList *list);

// 1 when path is a safe relative name: every component non-empty, not starting
// with '.', made of ASCII letters, digits, '-', '.' and '_'; '/' only with allow_dirs.
// Every name that comes from outside passes this before it becomes a path.
int is_safe_path(const char *path, int allow_dirs);
int is_safe_path_with_dirs(const char *path);

// Data directories: KELMORAD_DATA or "."; HOME + "/.kelmorad" (created) or ".".
void find_data_dirs();
void free_data_dirs();
const char *get_data_dir();
const char *get_user_dir();
int get_cwd_not_writable();

// Copies text into one growing buffer owned here; valid until the next call.
const char *scratch_copy(const char *text);

// ---- strings ----

// Copies at most size - 1 characters, zero-fills the rest and always terminates.
// A null src or a size below 1 is reported on stderr and nothing is copied.
char *n_strncpyz(char *dst, const char *src, int size);

// printf-style formatting into two thread-local 32000-byte buffers used in turn: a
// result stays valid through the next call and is overwritten by the one after.
const char *format_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

char *trim_whitespace(char *text);
char *trim_quotes(char *text);
char *sanitize_filename(char *text);
// Writes text into dst (dst_size bytes, always terminated) with every pattern replaced.
void replace_all(char *dst, size_t dst_size, const char *text, const char *pattern,
                 const char *replacement);
int split_at_tab(const char *src, char *dst);
char *ascii_to_upper(char *text);
char *ascii_to_lower(char *text);
char *collapse_blanks(char *text);
int copy_single_blanks(char *dst, const char *src, int size);
int cut_suffix(char *text, int n);
int pad_copy(const char *src, char *dst, int max, int width);
void wrap_at_blanks(const char *src, int width, char *dst, int size);

constexpr int WRAP_LINE_SIZE = 256;
// Splits src into lines of WRAP_LINE_SIZE bytes; returns the number of lines filled.
int wrap_lines(const char *src, int width, char (*lines)[WRAP_LINE_SIZE], int count);

const char *mask_text(const char *text, char ch);
int is_printable_ascii(const char *text);
// Text from outside (a server's line, a downloaded file) as it may go to a
// terminal, the chat or a window: every control character (below 32, 127, and
// U+0080 to U+009F) and every byte that is not part of a UTF-8 character is written
// as "\xHH", but for one line feed that ends the text, which stays. Cut before a
// character or escape that would not fit out (size bytes, always terminated when
// size > 0); the closing line feed is kept even then. Returns out; a null text
// gives "".
char *escape_control_text(const char *text, char *out, size_t size);
const char *yes_no(int a, int b);
void find_link(const char *text, int *start, int *end);

constexpr int NAME_SLOT_SIZE = 32;
// Tab or line-feed separated names into 32-byte slots first..max-1 (names cut at 31
// characters); the array holds max + 1 slots.
int split_name_list(const char *text, char (*names)[NAME_SLOT_SIZE], int first, int max);
int split_name_list_flags(const char *text, char (*names)[NAME_SLOT_SIZE], int *flags, int first,
                          int max);
void strip_clan_tag(char *name);
void split_clan_tag(const char *name, int size, char *clan_out, char *name_out);
void split_player_name(const char *name, int size, char *clan_out, char *name_out);
