// A host tool of the build: writes the chunked-MD4 digest file of an update archive
// (the list the engine update checks archives against), computed with the project's
// own MD4. Usage: engine_digest ARCHIVE DIGEST_FILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "transfer/chunked_digest.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: engine_digest ARCHIVE DIGEST_FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return 1;
  if (data.empty()) {
    std::fprintf(stderr, "engine_digest: %s is empty or missing\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> list = BuildChunkedDigestList(data.data(), static_cast<int64_t>(data.size()));
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(list.data()), static_cast<std::streamsize>(list.size()));
  return out.good() ? 0 : 1;
}
