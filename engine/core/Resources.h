#pragma once
// Packaged resources found by path without extension, as the game writes them
// ("UIInterface/ShopPlane", "Game/Enemy/"). Loaded assets are cached for the process.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class Asset {
 public:
  virtual ~Asset();
  std::string path;  // logical path, "Tips/Tips"
  std::string name;  // last part of the path, "Tips"
};

// Raw text of a .json or .txt file.
class TextAsset : public Asset {
 public:
  std::string text;
};

// A parsed JSON record (weapon records of "Data/" and the like).
class DataRecord : public Asset {
 public:
  DataRecord();
  ~DataRecord() override;
  std::unique_ptr<nlohmann::json> data;
};

struct ResourceFile {
  std::string logicalPath;     // "Tips/Tips"
  std::string extension;       // everything after the first dot of the name: "json", "template.json"
  std::filesystem::path file;  // absolute
};

class Resources {
 public:
  using Loader = std::function<std::shared_ptr<Asset>(const ResourceFile&)>;

  // Points at the resources folder and indexes it; call again after files change.
  static void SetRoot(const std::filesystem::path& root);
  static const std::filesystem::path& Root();

  // The loaded asset, or nullptr when nothing of that kind exists at the path (logged) or the
  // file is malformed (logged as an error).
  template <class T> static std::shared_ptr<T> Load(std::string_view path) {
    return std::static_pointer_cast<T>(LoadAs(typeid(T), path, false));
  }
  // Like Load, but a malformed file throws AssetError (start-up validation uses this).
  template <class T> static std::shared_ptr<T> LoadOrThrow(std::string_view path) {
    return std::static_pointer_cast<T>(LoadAs(typeid(T), path, true));
  }
  // Every asset of that kind under a folder and its subfolders, ordered by path.
  template <class T> static std::vector<std::shared_ptr<T>> LoadAll(std::string_view folder) {
    std::vector<std::shared_ptr<T>> out;
    for (auto& a : LoadAllAs(typeid(T), folder)) out.push_back(std::static_pointer_cast<T>(a));
    return out;
  }
  template <class T> static void RegisterLoader(std::vector<std::string> extensions, Loader loader) {
    RegisterLoaderAs(typeid(T), std::move(extensions), std::move(loader));
  }
  static bool Exists(std::string_view path);
  // The file a path resolves to for one extension, or nullptr.
  static const ResourceFile* FindFile(std::string_view path, std::string_view extension);
  // Puts an asset built elsewhere (a background load) into the cache.
  template <class T> static void Store(std::shared_ptr<T> asset) { StoreAs(typeid(T), std::move(asset)); }
  static void StoreAs(std::type_index type, std::shared_ptr<Asset> asset);
  static bool IsCached(std::type_index type, std::string_view path);
  static const std::vector<ResourceFile>& Files();
  static void UnloadAll();

  static std::shared_ptr<Asset> LoadAs(std::type_index type, std::string_view path, bool throwOnError);
  static std::vector<std::shared_ptr<Asset>> LoadAllAs(std::type_index type, std::string_view folder);
  static void RegisterLoaderAs(std::type_index type, std::vector<std::string> extensions, Loader loader);
};

// Reads a whole file; throws AssetError when it cannot be read.
std::string ReadResourceFile(const ResourceFile& file);
// Parses JSON, reporting a syntax fault as AssetError with line and column.
nlohmann::json ParseJsonResource(const std::string& text, const std::string& fileForErrors);

}  // namespace engine
