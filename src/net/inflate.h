// Whole-file inflate: a downloaded file holding one zlib stream (RFC 1950, not
// gzip) becomes its target file, through zlib, file to file. Bytes after the end of
// the stream are ignored.
#pragma once

#include <cstdio>

struct FolderRule;

// Inflates the file from into to, through a temporary file beside it (to +
// TEMP_SUFFIX) that is renamed over to once the whole stream is in. Both are names
// in the game folder (a download's), opened beneath it: a link on the way that
// leads out does not open. 0 success; 1
// when a file does not open ("unable to open %s\n" for from, "unable to open out
// %s\n" for to, on stderr); otherwise inflate_stream's code (a failed rename is -1),
// reported by report_zlib_error. Whatever fails, to is left as it was and the
// temporary file is gone.
int inflate_file(const char *from, const char *to);
// Inflates one zlib stream from in to out in 16384-byte pieces: 0 at the stream's
// end; -1 a read error of in or a short write to out; -3 bad data, a stream that
// needs a preset dictionary, or input that ends before the stream does (an empty
// file included); -4 out of memory; zlib's code when its set-up fails.
int inflate_stream(FILE *in, FILE *out);

// Not a zlib code: the output grew past the limit of the limited forms.
constexpr int INFLATE_TOO_LARGE = -7;
// inflate_file and inflate_stream that stop with INFLATE_TOO_LARGE as soon as the
// output would pass limit bytes (a limit below 0: none), so that a small hostile
// file cannot fill the disk; the stream form leaves in out the bytes up to the
// piece that passed it. The file form takes the caller's rule on the folder to
// lies in (sim/file_policy.h), judged before anything is made there: refused, it
// returns 1 with rule->why set and prints nothing, the caller saying why.
int inflate_file_limited(const char *from, const char *to, long long limit, FolderRule *rule = nullptr);
int inflate_stream_limited(FILE *in, FILE *out, long long limit);
// "zpipe: " and the text of code on stderr: -6 "zlib version mismatch!", -4 "out
// of memory", -3 "invalid or incomplete deflate data", -2 "invalid compression
// level", -1 "error reading or writing a file", INFLATE_TOO_LARGE "output over the size
// limit", each with a line feed.
void report_zlib_error(int code);
