// Many moves of namesakes into one Trash at once, as when many jobs end
// together: every file must arrive, each with its own info.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/MoveToTrash.h"
#include "tests/storage/TrashFiles.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
using namespace trash_files;

namespace {

// Forty threads each move a file named report.txt from a folder of their own. As every file holds
// its original path, the content, the info entry and the source can be matched afterwards.
TEST(TrashConcurrency, FortyNamesakesAtOnceAllArriveWithTheirOwnInfo) {
  TempHome home;
  constexpr int kJobs = 40;
  std::vector<std::string> originals;
  for (int i = 0; i < kJobs; ++i) {
    const std::string folder = home.Path() + "/job" + std::to_string(i);
    fs::create_directory(folder);
    originals.push_back(folder + "/report.txt");
    WriteAll(originals.back(), originals.back());  // each file holds its own path
  }

  // Starting from B_ERROR, a job that stored no result counts as failed. Each thread writes only
  // its own slot and the vectors never grow, so no lock is needed.
  std::vector<status_t> results(kJobs, B_ERROR);
  std::vector<std::string> trashedAs(kJobs);
  // Holds every thread until all forty have arrived, so that the moves overlap as much as
  // possible.
  std::latch start(kJobs);
  {
    // The jthreads join when this block ends; only then may the results be read.
    std::vector<std::jthread> jobs;
    for (int i = 0; i < kJobs; ++i) {
      // The index is captured by value because the loop goes on changing i while the threads run.
      jobs.emplace_back([&, i] {
        BEntry entry(originals[i].c_str(), false);
        BPath where;
        start.arrive_and_wait();
        results[i] = move_to_trash(&entry, &where);
        if (where.InitCheck() == B_OK) trashedAs[i] = where.Path();
      });
    }
  }

  const std::string files = home.DataHome() + "/Trash/files";
  const std::string info = home.DataHome() + "/Trash/info";
  std::set<std::string> names;
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_EQ(results[i], B_OK) << originals[i];
    EXPECT_FALSE(fs::exists(originals[i]));
    EXPECT_EQ(ReadAll(trashedAs[i]), originals[i]);
    const std::string name = fs::path(trashedAs[i]).filename();
    names.insert(name);
    EXPECT_EQ(ParseInfo(info + "/" + name + ".trashinfo")["Path"], originals[i]);
  }
  // The set merges equal names, so a size of forty proves that no two files were given the same
  // one.
  EXPECT_EQ(names.size(), static_cast<size_t>(kJobs));
  EXPECT_EQ(Names(files), names);
  EXPECT_EQ(Names(info).size(), static_cast<size_t>(kJobs));  // no temporaries left
}

}  // namespace
