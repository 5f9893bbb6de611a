// The seed corpus of a fuzz harness (tests/fuzz/corpus/<harness>/, written by
// tests/fuzz/make_corpora.py): "valid-..." seeds read whole, "bad-..." seeds
// are refused with a format error.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/BinaryIo.h"

namespace teska::testing {

struct FuzzSeed {
  std::string Name;
  core::Bytes Data;
  bool Valid() const { return Name.starts_with("valid-"); }
};

inline std::vector<FuzzSeed> FuzzSeeds(std::string_view harness) {
  const std::filesystem::path folder =
      std::filesystem::path(TESKA_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / harness;
  std::vector<FuzzSeed> seeds;
  for (const auto& file : std::filesystem::directory_iterator(folder))
    seeds.push_back({file.path().filename().string(), core::ReadWholeFile(file.path())});
  std::sort(seeds.begin(), seeds.end(), [](const FuzzSeed& a, const FuzzSeed& b) { return a.Name < b.Name; });
  return seeds;
}

}  // namespace teska::testing
