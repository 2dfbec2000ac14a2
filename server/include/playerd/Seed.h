#pragma once
// Loads a seed folder into storage:
//   <folder>/statistics.json   {"StatName": "last"|"max"|"sum", ...}
//   <folder>/title-data/<Key>[.json|.txt]   one title-data value per file, key = file stem
//   <folder>/content/<name>    one content file per file, key = file name (with extension)
// Re-seeding overwrites the same keys and leaves others alone.
#include <string>

namespace playerd {

class Storage;

struct SeedReport {
  int statistics = 0;
  int titleData = 0;
  int contentFiles = 0;
};

// Throws std::runtime_error when the folder is missing or a file is malformed.
SeedReport SeedFromFolder(Storage& storage, const std::string& folder);

}  // namespace playerd
