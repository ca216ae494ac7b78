// Measures decrypt's two judgements of bytes on real files and on random ones:
//
//   wrong-passphrase-survey [--random N] [--limit FILES] [--quiet] FOLDER...
//
// For every regular file under the folders (links not followed) it reads the
// first kRandomLookingSample bytes, as decrypt reads a deciphered start, and
// counts the files that would be taken for a wrong passphrase (not plausible
// plaintext: decrypt would ask again), naming each unless --quiet, apart for
// files under kRandomLookingMinimum bytes, where only the text test speaks.
// It also counts the real files that would pass for a container (no question
// before the window). With --random it then draws N samples of uniform bytes,
// of random sizes from 10 bytes up and a tenth of them short, as both a
// wrong passphrase and a genuine container give: those taken for plausible
// plaintext are missed wrong passphrases, those not taken for a container are
// containers that decrypt would question.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/storage/Mime.h"
#include "tools/common/ContentJudgement.h"
#include "tools/common/RandomLooking.h"

namespace fs = std::filesystem;

namespace {

struct Sample {
  std::string bytes;
  bool cutShort;  // the file goes on after the sample
};

const uint8_t* Data(const Sample& sample) { return reinterpret_cast<const uint8_t*>(sample.bytes.data()); }

bool Plausible(const Sample& s) {
  return LooksLikePlaintext(Data(s), s.bytes.size(), s.cutShort, has_recognised_content_type);
}

bool Container(const Sample& s) {
  return LooksLikeContainer(Data(s), s.bytes.size(), s.cutShort, has_recognised_content_type);
}

struct Counts {
  long files = 0, askedAgain = 0, passForContainers = 0;
};

void Print(const char* what, const Counts& counts) {
  std::cout << what << ": " << counts.files << ", taken for a wrong passphrase: " << counts.askedAgain
            << ", passing for a container: " << counts.passForContainers << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  long randomSamples = 0;
  long limit = -1;
  bool quiet = false;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--random" && i + 1 < argc) {
      randomSamples = std::stol(argv[++i]);
    } else if (argument == "--limit" && i + 1 < argc) {
      limit = std::stol(argv[++i]);
    } else if (argument == "--quiet") {
      quiet = true;
    } else {
      folders.push_back(argument);
    }
  }

  Counts large, small;
  for (const std::string& folder : folders) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
    for (; it != end && (limit < 0 || large.files + small.files < limit); it.increment(error)) {
      if (error) break;
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      Sample sample{std::string(kRandomLookingSample + 1, '\0'), false};
      in.read(sample.bytes.data(), static_cast<std::streamsize>(sample.bytes.size()));
      sample.bytes.resize(static_cast<size_t>(in.gcount()));
      if (!in) in.clear();
      if (sample.bytes.size() > kRandomLookingSample) {
        sample.bytes.resize(kRandomLookingSample);
        sample.cutShort = true;
      }
      Counts& counts = sample.bytes.size() < kRandomLookingMinimum ? small : large;
      ++counts.files;
      if (!Plausible(sample)) {
        ++counts.askedAgain;
        if (!quiet) std::cout << "asked again: " << it->path().string() << "\n";
      }
      if (Container(sample)) ++counts.passForContainers;
    }
  }
  Print("real files of at least 256 bytes", large);
  Print("real files under 256 bytes", small);

  if (randomSamples > 0) {
    std::random_device device;
    const auto seed = device();
    std::cout << "seed " << seed << "\n";
    std::mt19937_64 generator(seed);
    std::uniform_int_distribution<size_t> longSize(kRandomLookingMinimum, 2 * kRandomLookingSample);
    std::uniform_int_distribution<size_t> shortSize(10, kRandomLookingMinimum - 1);
    long shortSamples = 0, missedShort = 0, missedLong = 0, questionedShort = 0, questionedLong = 0;
    for (long i = 0; i < randomSamples; ++i) {
      const bool isShort = i % 10 == 0;
      Sample sample{std::string(isShort ? shortSize(generator) : longSize(generator), '\0'), false};
      for (char& byte : sample.bytes) byte = static_cast<char>(generator());
      if (sample.bytes.size() > kRandomLookingSample) {
        sample.bytes.resize(kRandomLookingSample);
        sample.cutShort = true;
      }
      shortSamples += isShort;
      if (Plausible(sample)) ++(isShort ? missedShort : missedLong);
      if (!Container(sample)) ++(isShort ? questionedShort : questionedLong);
    }
    std::cout << "random samples of 256 bytes to 128 KiB: " << randomSamples - shortSamples
              << ", missed wrong passphrases: " << missedLong << ", containers questioned: " << questionedLong
              << "\n";
    std::cout << "random samples of 10 to 255 bytes: " << shortSamples
              << ", missed wrong passphrases: " << missedShort
              << ", containers questioned: " << questionedShort << "\n";
  }
  return 0;
}
