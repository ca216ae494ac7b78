// Measures the wrong-passphrase warning on real files and on random bytes:
//
//   wrong-passphrase-survey [--random N] [--limit FILES] FOLDER...
//
// For every regular file under the folders (links not followed, files of
// fewer than kRandomLookingMinimum bytes skipped) it reads the first
// kRandomLookingSample bytes and counts the files the warning would wrongly
// fire on (random-looking counts and no type shared-mime-info knows), naming
// each. With --random it then draws N samples of uniform bytes of random
// sizes, as a wrong passphrase gives, and counts those it would miss.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/storage/Mime.h"
#include "tools/common/RandomLooking.h"

namespace fs = std::filesystem;

namespace {

bool Warns(const std::string& bytes) {
  return LooksRandom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) &&
         !has_recognised_content_type(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  long randomSamples = 0;
  long limit = -1;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--random" && i + 1 < argc) {
      randomSamples = std::stol(argv[++i]);
    } else if (argument == "--limit" && i + 1 < argc) {
      limit = std::stol(argv[++i]);
    } else {
      folders.push_back(argument);
    }
  }

  long files = 0, randomLooking = 0, falseAlarms = 0;
  for (const std::string& folder : folders) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
    for (; it != end && (limit < 0 || files < limit); it.increment(error)) {
      if (error) break;
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string bytes(kRandomLookingSample, '\0');
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      bytes.resize(static_cast<size_t>(in.gcount()));
      if (bytes.size() < kRandomLookingMinimum) continue;
      ++files;
      if (LooksRandom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) ++randomLooking;
      if (Warns(bytes)) {
        ++falseAlarms;
        std::cout << "false alarm: " << it->path().string() << "\n";
      }
    }
  }
  std::cout << "real files: " << files << ", random-looking counts: " << randomLooking
            << ", false alarms: " << falseAlarms << "\n";

  if (randomSamples > 0) {
    std::random_device device;
    std::mt19937_64 generator(device());
    std::uniform_int_distribution<size_t> size(kRandomLookingMinimum, 2 * kRandomLookingSample);
    long missed = 0, missedByCounts = 0;
    for (long i = 0; i < randomSamples; ++i) {
      std::string bytes(size(generator), '\0');
      for (char& byte : bytes) byte = static_cast<char>(generator());
      if (!LooksRandom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) ++missedByCounts;
      if (!Warns(bytes)) ++missed;
    }
    std::cout << "random samples: " << randomSamples << ", missed: " << missed
              << " (by the counts alone: " << missedByCounts << ")\n";
  }
  return 0;
}
