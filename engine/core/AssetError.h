#pragma once
#include <stdexcept>
#include <string>

namespace engine {

// A resource that is part of the build is malformed: names the file, the place in it and the fault.
class AssetError : public std::runtime_error {
 public:
  AssetError(std::string file, std::string place, std::string what)
      : std::runtime_error(file + (place.empty() ? "" : " at " + place) + ": " + what),
        file(std::move(file)),
        place(std::move(place)) {}
  std::string file;
  std::string place;
};

}  // namespace engine
