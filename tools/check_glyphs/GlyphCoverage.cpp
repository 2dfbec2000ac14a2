/*
 * Walks JSON documents and reports the characters in their string values that the Regular or the
 * Bold text style cannot draw. CheckTree gathers the files, CheckFile reads and parses one, and
 * Walk descends through it; CheckDocument enters at the same walk for a document already in
 * memory. They all add to the caller's report without clearing it, so several roots can share one.
 * A file that cannot be read or parsed becomes an error entry and the run goes on.
 */
#include "GlyphCoverage.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/text/Utf8.h"

namespace {

// JSON pointer escaping: '~' and '/' inside keys.
std::string Escape(const std::string& key) {
  // One pass over the key, so a '~' that was just added is not escaped again: "a/b" becomes "a~1b"
  // and "~1" becomes "~01".
  std::string out;
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// One path string serves the whole descent: a level appends its step, recurses, then cuts back to
// the remembered length. Keys of objects are not checked, only string values.
void Walk(const nlohmann::json& node, std::string& path, const std::string& file, engine::TextSystem& text,
          CoverageReport& report) {
  if (node.is_string()) {
    ++report.strings;
    const std::string& value = node.get_ref<const std::string&>();
    std::size_t pos = 0;
    while (pos < value.size()) {
      const char32_t cp = engine::Utf8::Next(value, pos);
      // One entry per occurrence, so a missing character used twice is reported twice, but only
      // once when both styles lack it. A document that is itself a string has an empty path and is
      // shown as "/".
      if (!text.Covers(engine::FontStyle::Regular, cp) || !text.Covers(engine::FontStyle::Bold, cp))
        report.uncovered.push_back({file, path.empty() ? "/" : path, cp});
    }
  } else if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      const std::size_t mark = path.size();
      path += '/';
      path += Escape(it.key());
      Walk(it.value(), path, file, text, report);
      path.resize(mark);
    }
  } else if (node.is_array()) {
    for (std::size_t i = 0; i < node.size(); ++i) {
      const std::size_t mark = path.size();
      path += '/';
      path += std::to_string(i);
      Walk(node[i], path, file, text, report);
      path.resize(mark);
    }
  }
}

void CheckFile(const std::filesystem::path& file, engine::TextSystem& text, CoverageReport& report) {
  // Counted before the file is opened, so files that turn out broken are in the total as well.
  ++report.files;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    report.errors.push_back(file.string() + ": cannot be read");
    return;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  // Invalid UTF-8 is a parse error here: the reader validates every string.
  nlohmann::json document = nlohmann::json::parse(buffer.str(), nullptr, false);
  // With exceptions switched off, parse hands back a discarded value on failure.
  if (document.is_discarded()) {
    report.errors.push_back(file.string() + ": not valid JSON (or not valid UTF-8)");
    return;
  }
  CheckDocument(document, file.string(), text, report);
}

}  // namespace

void CheckDocument(const nlohmann::json& document, const std::string& file, engine::TextSystem& text,
                   CoverageReport& report) {
  std::string path;
  Walk(document, path, file, text, report);
}

void CheckTree(const std::filesystem::path& root, engine::TextSystem& text, CoverageReport& report) {
  std::error_code ec;
  // The overloads taking an error code return false for a missing path instead of throwing, so it
  // falls through to the message below.
  if (std::filesystem::is_regular_file(root, ec)) {
    CheckFile(root, text, report);
    return;
  }
  if (!std::filesystem::is_directory(root, ec)) {
    report.errors.push_back(root.string() + ": no such file or folder");
    return;
  }
  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The extension is compared exactly, so only lower-case .json is taken.
    if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
  }
  // Directory iteration has no guaranteed order; sorting makes the report the same from run to
  // run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) CheckFile(file, text, report);
}
