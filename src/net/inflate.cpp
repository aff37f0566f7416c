#include "net/inflate.h"

#include <zlib.h>

#include "sim/file_policy.h"

namespace {

constexpr int CHUNK = 16384;

}  // namespace

int inflate_stream(FILE *in, FILE *out) { return inflate_stream_limited(in, out, -1); }

int inflate_stream_limited(FILE *in, FILE *out, long long limit) {
  long long written = 0;
  z_stream stream{};
  int ret = inflateInit(&stream);
  if (ret != Z_OK) return ret;
  unsigned char input[CHUNK];
  unsigned char output[CHUNK];
  do {
    stream.avail_in = static_cast<uInt>(fread(input, 1, CHUNK, in));
    if (ferror(in)) {
      inflateEnd(&stream);
      return Z_ERRNO;
    }
    if (stream.avail_in == 0) break;  // the input ended before the stream did
    stream.next_in = input;
    // As many rounds as inflate fills the whole output buffer.
    do {
      stream.avail_out = CHUNK;
      stream.next_out = output;
      ret = inflate(&stream, Z_NO_FLUSH);
      switch (ret) {
        case Z_NEED_DICT:
        case Z_DATA_ERROR:
          inflateEnd(&stream);
          return Z_DATA_ERROR;
        case Z_MEM_ERROR:
        case Z_STREAM_ERROR:
          inflateEnd(&stream);
          return ret;
        default:
          break;
      }
      const size_t have = CHUNK - stream.avail_out;
      written += static_cast<long long>(have);
      if (limit >= 0 && written > limit) {
        inflateEnd(&stream);
        return INFLATE_TOO_LARGE;
      }
      if (fwrite(output, 1, have, out) != have || ferror(out)) {
        inflateEnd(&stream);
        return Z_ERRNO;
      }
    } while (stream.avail_out == 0);
  } while (ret != Z_STREAM_END);
  inflateEnd(&stream);
  return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

void report_zlib_error(int code) {
  const char *text = "";
  switch (code) {
    case Z_ERRNO:
      text = "error reading or writing a file\n";
      break;
    case Z_STREAM_ERROR:
      text = "invalid compression level\n";
      break;
    case Z_DATA_ERROR:
      text = "invalid or incomplete deflate data\n";
      break;
    case Z_MEM_ERROR:
      text = "out of memory\n";
      break;
    case Z_VERSION_ERROR:
      text = "zlib version mismatch!\n";
      break;
    case INFLATE_TOO_LARGE:
      text = "output over the size limit\n";
      break;
    default:
      break;
  }
  fprintf(stderr, "zpipe: %s", text);
}

int inflate_file(const char *from, const char *to) { return inflate_file_limited(from, to, -1); }

int inflate_file_limited(const char *from, const char *to, long long limit, FolderRule *rule) {
  // The stream is inflated beside the target and renamed over it only when whole,
  // so bad data, a full disk or the limit never leave a cut file at to. Its place
  // is judged first, before anything is read for it.
  FileReplace out;
  if (!file_replace_begin(&out, FILE_GAME_BENEATH, to, 0, rule)) {
    if (!rule || !rule->why) fprintf(stderr, "unable to open out %s\n", to);
    return 1;
  }
  FILE *in = file_policy_fopen(FILE_GAME_BENEATH, from, "rb");
  if (!in) {
    fprintf(stderr, "unable to open %s\n", from);
    file_replace_end(&out, false);
    return 1;
  }
  int code = inflate_stream_limited(in, out.file, limit);
  fclose(in);
  // Bytes still buffered that fail to reach the file, and a failed rename, are a
  // write error too.
  if (file_replace_end(&out, code == Z_OK) != 0 && code == Z_OK) code = Z_ERRNO;
  if (code != Z_OK) report_zlib_error(code);
  return code;
}
