// The download side's file work on 4 MB: md5_file (the digest by which a current
// file is recognised) against zlib's crc32 of the same bytes, the cheapest pass over
// them; and inflate_file (a downloaded zlib file to its target) against zlib's
// uncompress of the same stream in memory, the floor any inflate stands on. The
// files lie in a temporary folder (the page cache after the first pass).
// BM_Md5AgainstCrc32 and BM_InflateAgainstUncompress report the ratio of the two
// medians of 21 runs each in turn; targets: at most 3 and at most 1.5.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/inflate.h"
#include "net/md5.h"

namespace {

constexpr size_t DATA_SIZE = size_t(4) << 20;

struct BenchFiles {
  std::string dir;
  std::string data;    // the 4 MB
  std::string stream;  // their zlib stream
  std::string plain_path;
  std::string stream_path;
  std::string target_path;
};

void write_file(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) abort();
}

const BenchFiles &bench_files() {
  static BenchFiles files;
  if (!files.dir.empty()) return files;
  char templ[] = "/tmp/kelmorad-bench-XXXXXX";
  if (!mkdtemp(templ)) abort();
  files.dir = templ;
  // Like a texture or a model: smooth runs with a little noise, so that it
  // compresses about as well as the game's downloads do.
  files.data.resize(DATA_SIZE);
  uint32_t noise = 26;
  for (size_t i = 0; i < DATA_SIZE; i++) {
    noise = noise * 1103515245u + 12345u;
    files.data[i] = static_cast<char>((i / 64 + ((noise >> 16) & 7)) & 0xFF);
  }
  uLongf size = compressBound(DATA_SIZE);
  files.stream.resize(size);
  if (compress2(reinterpret_cast<Bytef *>(files.stream.data()), &size,
                reinterpret_cast<const Bytef *>(files.data.data()), DATA_SIZE, 6) != Z_OK)
    abort();
  files.stream.resize(size);
  files.plain_path = files.dir + "/plain.bin";
  files.stream_path = files.dir + "/stream.z";
  files.target_path = files.dir + "/target.bin";
  write_file(files.plain_path, files.data);
  write_file(files.stream_path, files.stream);
  atexit([] {
    const BenchFiles &f = bench_files();
    unlink(f.plain_path.c_str());
    unlink(f.stream_path.c_str());
    unlink(f.target_path.c_str());
    rmdir(f.dir.c_str());
  });
  return files;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double md5_once(const BenchFiles &files) {
  const auto start = Clock::now();
  FILE *f = fopen(files.plain_path.c_str(), "rb");
  unsigned char digest[MD5_DIGEST_BYTES];
  if (!f || md5_file(f, digest) != 0) abort();
  fclose(f);
  benchmark::DoNotOptimize(digest[0]);
  return seconds_since(start);
}

double crc32_once(const BenchFiles &files) {
  const auto start = Clock::now();
  uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(files.data.data()), static_cast<uInt>(DATA_SIZE));
  benchmark::DoNotOptimize(crc);
  return seconds_since(start);
}

double inflate_once(const BenchFiles &files) {
  const auto start = Clock::now();
  if (inflate_file(files.stream_path.c_str(), files.target_path.c_str()) != 0) abort();
  return seconds_since(start);
}

double uncompress_once(const BenchFiles &files, std::vector<unsigned char> *out) {
  const auto start = Clock::now();
  uLongf size = static_cast<uLongf>(out->size());
  if (uncompress(out->data(), &size, reinterpret_cast<const Bytef *>(files.stream.data()),
                 static_cast<uLong>(files.stream.size())) != Z_OK)
    abort();
  benchmark::DoNotOptimize(out->data());
  return seconds_since(start);
}

void BM_Md5File4MB(benchmark::State &state) {
  const BenchFiles &files = bench_files();
  for (auto _ : state) md5_once(files);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DATA_SIZE));
}
BENCHMARK(BM_Md5File4MB)->Unit(benchmark::kMillisecond);

void BM_Crc32Of4MB(benchmark::State &state) {
  const BenchFiles &files = bench_files();
  for (auto _ : state) crc32_once(files);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DATA_SIZE));
}
BENCHMARK(BM_Crc32Of4MB)->Unit(benchmark::kMillisecond);

void BM_InflateFile4MB(benchmark::State &state) {
  const BenchFiles &files = bench_files();
  for (auto _ : state) inflate_once(files);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DATA_SIZE));
}
BENCHMARK(BM_InflateFile4MB)->Unit(benchmark::kMillisecond);

void BM_Uncompress4MB(benchmark::State &state) {
  const BenchFiles &files = bench_files();
  std::vector<unsigned char> out(DATA_SIZE);
  for (auto _ : state) uncompress_once(files, &out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DATA_SIZE));
}
BENCHMARK(BM_Uncompress4MB)->Unit(benchmark::kMillisecond);

// The medians of a and b over 21 runs each, taken in turn, and their ratio.
template <typename A, typename B>
void ratio_of_medians(benchmark::State &state, A a, B b, const char *a_name, const char *b_name) {
  for (auto _ : state) {
    std::vector<double> as, bs;
    for (int i = 0; i < 21; i++) {
      as.push_back(a());
      bs.push_back(b());
    }
    std::nth_element(as.begin(), as.begin() + 10, as.end());
    std::nth_element(bs.begin(), bs.begin() + 10, bs.end());
    state.counters[a_name] = as[10] * 1000;
    state.counters[b_name] = bs[10] * 1000;
    state.counters["ratio"] = as[10] / bs[10];
  }
}

void BM_Md5AgainstCrc32(benchmark::State &state) {
  const BenchFiles &files = bench_files();
  ratio_of_medians(
      state, [&] { return md5_once(files); }, [&] { return crc32_once(files); }, "md5_ms", "crc32_ms");
}
BENCHMARK(BM_Md5AgainstCrc32)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InflateAgainstUncompress(benchmark::State &state) {
  const BenchFiles &files = bench_files();
  std::vector<unsigned char> out(DATA_SIZE);
  ratio_of_medians(
      state, [&] { return inflate_once(files); }, [&] { return uncompress_once(files, &out); }, "inflate_ms",
      "uncompress_ms");
}
BENCHMARK(BM_InflateAgainstUncompress)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
