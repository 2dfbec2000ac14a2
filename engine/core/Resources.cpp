/*
 * Indexes a resources folder once, then loads assets from it on demand through loaders registered
 * per C++ type. SetRoot builds a list sorted by logical path, which is the path below the root
 * without its extension, and the lookups binary-search that list. LoadAs and LoadAllAs pick files
 * whose extension the type's loader accepts; LoadFile runs the loader, fills in path and name, and
 * caches the result. All of this shares one State that no lock guards, so calls from different
 * threads must not overlap.
 */
#include "engine/core/Resources.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/core/AssetError.h"
#include "engine/core/Log.h"

namespace engine {
namespace fs = std::filesystem;

Asset::~Asset() = default;
// Allocated up front, so the loader can assign through the pointer at once.
DataRecord::DataRecord() : data(std::make_unique<nlohmann::json>()) {}
DataRecord::~DataRecord() = default;

namespace {
struct LoaderEntry {
  std::vector<std::string> extensions;
  Resources::Loader load;
};
struct State {
  fs::path root;
  std::vector<ResourceFile> files;  // sorted by logical path
  std::map<std::type_index, LoaderEntry> loaders;
  // The type is part of the key, so one path can be cached both as a TextAsset and as a
  // DataRecord.
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Asset>, std::less<>> cache;
  std::set<std::pair<std::type_index, std::string>> loading;  // loads under way, outermost first
  bool builtinsRegistered = false;
};
State& S() {
  static State s;
  return s;
}

void RegisterBuiltins() {
  State& s = S();
  if (s.builtinsRegistered) return;
  s.builtinsRegistered = true;
  s.loaders[typeid(TextAsset)] = {{"json", "txt"}, [](const ResourceFile& f) {
                                    auto a = std::make_shared<TextAsset>();
                                    a->text = ReadResourceFile(f);
                                    return std::shared_ptr<Asset>(a);
                                  }};
  s.loaders[typeid(DataRecord)] = {{"json"}, [](const ResourceFile& f) {
                                     auto a = std::make_shared<DataRecord>();
                                     *a->data = ParseJsonResource(ReadResourceFile(f), f.file.string());
                                     return std::shared_ptr<Asset>(a);
                                   }};
}

std::string NameOf(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
}  // namespace

void Resources::SetRoot(const fs::path& root) {
  RegisterBuiltins();
  State& s = S();
  s.root = root;
  // Cleared before the folder is checked: a missing root leaves an empty index, not the previous
  // root's files.
  s.files.clear();
  s.cache.clear();
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    Log::Error("resources folder {} not found", root.string());
    return;
  }
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    fs::path rel = fs::relative(it->path(), root);
    std::string fileName = rel.filename().string();
    // The first dot splits the name, so "units/knight.prefab.json" gets the path "units/knight"
    // and the extension "prefab.json". A loader has to list that whole compound extension to match
    // it.
    auto dot = fileName.find('.');
    if (dot == 0) continue;  // hidden files
    std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : fileName.substr(dot + 1);
    std::string parent = rel.parent_path().generic_string();
    s.files.push_back({parent.empty() ? stem : parent + "/" + stem, ext, fs::absolute(it->path())});
  }
  // The binary searches depend on this order. The extension as tie-break makes the choice between
  // files sharing a path independent of directory order.
  std::sort(s.files.begin(), s.files.end(), [](const ResourceFile& a, const ResourceFile& b) {
    return a.logicalPath != b.logicalPath ? a.logicalPath < b.logicalPath : a.extension < b.extension;
  });
}

const fs::path& Resources::Root() { return S().root; }
const std::vector<ResourceFile>& Resources::Files() { return S().files; }
// Drops only the cache's own references: an asset still held elsewhere lives on, and the next load
// creates a second object for the same path.
void Resources::UnloadAll() { S().cache.clear(); }

// Looks at the path alone, so true does not promise that a given type has a loader for the file's
// extension.
bool Resources::Exists(std::string_view path) {
  auto& files = S().files;
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const ResourceFile& f, std::string_view p) { return f.logicalPath < p; });
  return it != files.end() && it->logicalPath == path;
}

const ResourceFile* Resources::FindFile(std::string_view path, std::string_view extension) {
  auto& files = S().files;
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const ResourceFile& f, std::string_view p) { return f.logicalPath < p; });
  for (; it != files.end() && it->logicalPath == path; ++it)
    if (it->extension == extension) return &*it;
  return nullptr;
}

void Resources::StoreAs(std::type_index type, std::shared_ptr<Asset> asset) {
  // The asset must be non-null with its path already set. An entry under the same type and path is
  // replaced.
  S().cache[std::make_pair(type, asset->path)] = std::move(asset);
}

bool Resources::IsCached(std::type_index type, std::string_view path) {
  return S().cache.count(std::make_pair(type, std::string(path))) != 0;
}

void Resources::RegisterLoaderAs(std::type_index type, std::vector<std::string> extensions, Loader loader) {
  // Built-ins go in first, so a custom loader for TextAsset or DataRecord replaces the default and
  // is not overwritten later.
  RegisterBuiltins();
  S().loaders[type] = {std::move(extensions), std::move(loader)};
}

namespace {
std::shared_ptr<Asset> LoadFile(std::type_index type, const LoaderEntry& loader, const ResourceFile& f,
                                bool throwOnError) {
  State& s = S();
  auto key = std::make_pair(type, f.logicalPath);
  // LoadAllAs comes here without consulting the cache, so the check cannot be left to LoadAs.
  if (auto it = s.cache.find(key); it != s.cache.end()) return it->second;
  // A template that instances itself, directly or through others, would recurse until the
  // stack runs out.
  if (!s.loading.insert(key).second) {
    AssetError e(f.file.string(), "", "refers to itself (an instance of itself, directly or through other files)");
    if (throwOnError) throw e;
    Log::Error("{}", e.what());
    return nullptr;
  }
  // Takes the key out on every way out, exceptions included; otherwise one failed load would make
  // later attempts look like self-reference.
  struct Done {
    State& s;
    std::pair<std::type_index, std::string> key;
    ~Done() { s.loading.erase(key); }
  } done{s, key};
  try {
    // The loader may load other resources and re-enter this function, but it must not call
    // SetRoot: f refers into the file list and is read again below.
    std::shared_ptr<Asset> a = loader.load(f);
    if (!a) return nullptr;
    a->path = f.logicalPath;
    a->name = NameOf(f.logicalPath);
    // Only successes are cached, so a file that failed is tried again at the next request.
    s.cache[key] = a;
    return a;
  } catch (const AssetError& e) {
    // An AssetError already carries its file and place, perhaps those of a nested resource, so it
    // passes unchanged. Other exceptions are wrapped below with this file's name.
    if (throwOnError) throw;
    Log::Error("{}", e.what());
  } catch (const std::exception& e) {
    if (throwOnError) throw AssetError(f.file.string(), "", e.what());
    Log::Error("{}: {}", f.file.string(), e.what());
  }
  return nullptr;
}
}  // namespace

// throwOnError covers failures while loading a file that was found. A type without a loader or a
// path without a fitting file gives nullptr either way, and the caller has to check for it.
std::shared_ptr<Asset> Resources::LoadAs(std::type_index type, std::string_view path, bool throwOnError) {
  RegisterBuiltins();
  State& s = S();
  auto lit = s.loaders.find(type);
  if (lit == s.loaders.end()) {
    Log::Error("no loader for the asset kind asked at '{}'", path);
    return nullptr;
  }
  if (auto it = s.cache.find(std::make_pair(type, std::string(path))); it != s.cache.end()) return it->second;
  auto& files = s.files;
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const ResourceFile& f, std::string_view p) { return f.logicalPath < p; });
  // With both "a.json" and "a.txt" present, a TextAsset comes from "a.json", the first accepted
  // extension in sorted order.
  for (; it != files.end() && it->logicalPath == path; ++it) {
    const auto& exts = lit->second.extensions;
    if (std::find(exts.begin(), exts.end(), it->extension) != exts.end())
      return LoadFile(type, lit->second, *it, throwOnError);
  }
  Log::Info("resource '{}' not found", path);
  return nullptr;
}

std::vector<std::shared_ptr<Asset>> Resources::LoadAllAs(std::type_index type, std::string_view folder) {
  RegisterBuiltins();
  std::vector<std::shared_ptr<Asset>> out;
  State& s = S();
  auto lit = s.loaders.find(type);
  if (lit == s.loaders.end()) return out;
  std::string prefix(folder);
  // The slash keeps "ui" from also matching "uikit/x". An empty folder name stays empty and
  // matches every file.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  auto it = std::lower_bound(s.files.begin(), s.files.end(), prefix,
                             [](const ResourceFile& f, const std::string& p) { return f.logicalPath < p; });
  std::string lastPath;
  // Paths sharing a prefix are neighbours in the sorted list, so the first mismatch ends the walk.
  for (; it != s.files.end() && it->logicalPath.compare(0, prefix.size(), prefix) == 0; ++it) {
    const auto& exts = lit->second.extensions;
    if (it->logicalPath == lastPath) continue;
    if (std::find(exts.begin(), exts.end(), it->extension) == exts.end()) continue;
    if (auto a = LoadFile(type, lit->second, *it, false)) {
      out.push_back(std::move(a));
      // Set only after a success: if "a.json" fails to load, "a.txt" still gets its turn, while a
      // path that loaded yields one asset.
      lastPath = it->logicalPath;
    }
  }
  return out;
}

std::string ReadResourceFile(const ResourceFile& file) {
  std::ifstream in(file.file, std::ios::binary);
  if (!in) throw AssetError(file.file.string(), "", "cannot be read");
  std::ostringstream ss;
  // For an empty file this insertion sets ss's fail bit, but str() still returns an empty string.
  ss << in.rdbuf();
  return ss.str();
}

nlohmann::json ParseJsonResource(const std::string& text, const std::string& fileForErrors) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    std::string what = e.what();
    // nlohmann prefixes its own coordinates; keep only the description.
    if (auto p = what.find(": "); p != std::string::npos) what = what.substr(p + 2);
    throw AssetError(fileForErrors, "line " + std::to_string(line) + ", column " + std::to_string(col), what);
  } catch (const nlohmann::json::exception& e) {
    // Well-formed text the parser still refuses, such as a number too large for a double.
    std::string what = e.what();
    // These messages start with a bracketed id and carry no position, so the cut is at the bracket
    // and the place stays empty.
    if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
    throw AssetError(fileForErrors, "", what);
  }
}

}  // namespace engine
