// The outputs the files of a selection will write, by folder and name: a
// second file whose output an earlier one takes is refused, so that no job
// displaces or replaces what another job of the same run wrote.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "tools/common/Failure.h"
#include "tools/common/JobRequest.h"

class TakenOutputs {
 public:
  // Why the item cannot have outputName, or nothing (it takes it now).
  [[nodiscard]] std::optional<Failure> Take(const JobItem& item, const std::string& outputName);

 private:
  std::map<std::tuple<dev_t, ino_t, std::string>, std::string> fTaken;
};
