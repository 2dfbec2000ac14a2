#pragma once
// Finds characters in the game's JSON assets that no loaded font can draw.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/text/TextSystem.h"

struct Uncovered {
  std::string file;      // as given to the check
  std::string jsonPath;  // JSON pointer of the string, e.g. /tips/3/japanese_Des
  char32_t codepoint = 0;
};

struct CoverageReport {
  std::vector<Uncovered> uncovered;
  std::vector<std::string> errors;  // unreadable or invalid files
  int files = 0;
  int strings = 0;
};

// Every string value in the document is checked against both text styles (Regular and Bold).
void CheckDocument(const nlohmann::json& document, const std::string& file, engine::TextSystem& text,
                   CoverageReport& report);
// Checks every *.json below root (or root itself when it is a file), in path order.
void CheckTree(const std::filesystem::path& root, engine::TextSystem& text, CoverageReport& report);
