/*
 * Computes MD5 digests of texts and files through OpenSSL's EVP interface and writes them as
 * hexadecimal digits. A text is hashed in one call, a file block by block through a context that
 * each thread keeps for reuse. md5_file_hex joins opening, digest and hexadecimal form, and fills
 * its output only once the file has been read without an error.
 */
#include "net/md5.h"

#include <openssl/evp.h>

#include <cstring>

#include "sim/file_policy.h"

namespace {

constexpr int FILE_BLOCK = 1024;

// The digest context of md5_file, made once: no allocation per file.
struct DigestContext {
  EVP_MD_CTX *context = EVP_MD_CTX_new();
  ~DigestContext() { EVP_MD_CTX_free(context); }
};

}  // namespace

void md5_to_hex(const unsigned char digest[MD5_DIGEST_BYTES], char out[MD5_HEX_SIZE]) {
  static const char digits[] = "0123456789abcdef";
  // Each byte gives two digits, the high half first: 0xE9 gives 14 and 9, so "e9".
  for (int i = 0; i < MD5_DIGEST_BYTES; i++) {
    out[2 * i] = digits[digest[i] >> 4];
    out[2 * i + 1] = digits[digest[i] & 15];
  }
  out[2 * MD5_DIGEST_BYTES] = '\0';
}

void md5_hex(const char *text, char *out, int size) {
  if (!out || size < MD5_HEX_SIZE) return;
  if (!text) text = "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text, strlen(text), digest, &length, EVP_md5(), nullptr) != 1 ||
      length != MD5_DIGEST_BYTES) {
    out[0] = '\0';
    return;
  }
  md5_to_hex(digest, out);
}

int md5_file(FILE *file, unsigned char digest[MD5_DIGEST_BYTES]) {
  // One context per thread: downloads may check files beside the main thread.
  thread_local DigestContext state;
  EVP_MD_CTX *context = state.context;
  // Initialising again discards what the previous file left in the context, which is what lets one
  // context serve many files.
  if (!context || EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
    memset(digest, 0, MD5_DIGEST_BYTES);
    return -1;
  }
  unsigned char block[FILE_BLOCK];
  size_t got;
  while (file && (got = fread(block, 1, sizeof block, file)) > 0) EVP_DigestUpdate(context, block, got);
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  // fread returns 0 at the end of the file and on an error alike, so only the error flag tells a
  // complete digest from a partial one.
  return !file || ferror(file) ? -1 : 0;
}

bool md5_file_hex(const char *path, char out[MD5_HEX_SIZE]) {
  FILE *file = file_policy_fopen(FILE_GAME_BENEATH, path, "rb");
  if (!file) return false;
  unsigned char digest[MD5_DIGEST_BYTES];
  const int read_error = md5_file(file, digest);
  fclose(file);
  if (read_error) return false;
  md5_to_hex(digest, out);
  return true;
}
