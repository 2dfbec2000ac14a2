/*
 * Fills a Storage from a folder of starting data: statistic definitions, title data and content
 * files. Each of the three parts may be missing, but the folder itself must exist. Every entry is
 * checked just before it is written and the first bad one throws, so entries written before it are
 * not undone here. The report counts what was written.
 */
#include "playerd/Seed.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "Validation.h"
#include "playerd/Log.h"
#include "playerd/Storage.h"

namespace playerd {
namespace fs = std::filesystem;

namespace {
// Binary mode keeps pictures byte for byte on platforms that translate line ends. An empty file
// yields an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Chosen by extension alone, case-sensitively: logo.png is image/png, LOGO.PNG falls through to
// the generic type.
std::string ContentTypeOf(const fs::path& p) {
  auto ext = p.extension().string();
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

// One timestamp is taken up front, so all entries of a run carry the same time.
SeedReport SeedFromFolder(Storage& storage, const std::string& folder) {
  fs::path root(folder);
  if (!fs::is_directory(root)) throw std::runtime_error("seed folder not found: " + folder);
  SeedReport report;
  int64_t now = Now();

  if (fs::exists(root / "statistics.json")) {
    // Malformed JSON throws from parse, and an aggregation that is not a string throws from get
    // below; either ends the run.
    auto doc = nlohmann::json::parse(ReadAll(root / "statistics.json"));
    if (!doc.is_object()) throw std::runtime_error("statistics.json must hold an object of name: aggregation");
    for (auto& [name, agg] : doc.items()) {
      if (!validate::Key(name)) throw std::runtime_error("bad statistic name in seed: " + name);
      std::string a = agg.get<std::string>();
      if (a != "last" && a != "max" && a != "sum") throw std::runtime_error("bad aggregation for " + name);
      storage.PutStatistic({name, a}, now);
      ++report.statistics;
    }
  }

  if (fs::is_directory(root / "title-data")) {
    for (const auto& entry : fs::directory_iterator(root / "title-data")) {
      if (!entry.is_regular_file()) continue;
      // The key is the file name without its last extension: motd.json becomes motd. Names that
      // differ only in extension therefore share a key.
      std::string key = entry.path().stem().string();
      if (!validate::Key(key)) throw std::runtime_error("bad title-data key in seed: " + key);
      std::string value = ReadAll(entry.path());
      // Fail early on a broken JSON file rather than ship it to players; keep the text as written.
      if (entry.path().extension() == ".json" && !nlohmann::json::accept(value))
        throw std::runtime_error("title-data in seed is not valid JSON: " + key);
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
      // Measured after the trailing line breaks are gone, so an editor's final newline never
      // pushes a value over the limit.
      if (value.size() > limits::kTitleValueMax) throw std::runtime_error("title-data value too large: " + key);
      storage.PutTitleData(key, value, now);
      ++report.titleData;
    }
  }

  if (fs::is_directory(root / "content")) {
    for (const auto& entry : fs::directory_iterator(root / "content")) {
      if (!entry.is_regular_file()) continue;
      // Content keeps its extension in the key, unlike title data: logo.png stays logo.png.
      std::string key = entry.path().filename().string();
      if (!validate::Key(key)) throw std::runtime_error("bad content key in seed: " + key);
      storage.PutContent(ContentFile{key, ContentTypeOf(entry.path()), ReadAll(entry.path()), now});
      ++report.contentFiles;
    }
  }
  log::Info("seed loaded", {{"folder", folder},
                            {"statistics", report.statistics},
                            {"title_data", report.titleData},
                            {"content_files", report.contentFiles}});
  return report;
}

}  // namespace playerd
