// MD5 digests (RFC 1321) through OpenSSL's libcrypto: the password digest the log-in
// sends instead of the password, and the file digests by which downloads recognise
// a file that is already current. The hexadecimal form is 32 lower-case digits.
#pragma once

#include <cstdio>

constexpr int MD5_DIGEST_BYTES = 16;
// The hexadecimal form and its terminator.
constexpr int MD5_HEX_SIZE = 33;

// Writes the hexadecimal MD5 of text's bytes (without the terminator; null is the
// empty text) into out. Writes nothing when size is below MD5_HEX_SIZE.
void md5_hex(const char *text, char *out, int size);
// Reads file to its end in blocks of 1024 bytes and writes the MD5 of everything
// read into digest. 0, or -1 when the file's error flag is set afterwards (the
// digest then covers what was read).
int md5_file(FILE *file, unsigned char digest[MD5_DIGEST_BYTES]);
// The hexadecimal form of a digest, terminated.
void md5_to_hex(const unsigned char digest[MD5_DIGEST_BYTES], char out[MD5_HEX_SIZE]);
// The hexadecimal MD5 of the file at path, opened beneath the game folder (a
// download's target or its staged copy) into out. False, out untouched, when the
// file cannot be opened or read to its end.
bool md5_file_hex(const char *path, char out[MD5_HEX_SIZE]);
