// Bakes a battle scene's navigation mesh from its static colliders and links:
//   velmar-navbake --resources DIR --scene Scene1 [--out FILE]
// The build runs it for every battle scene; the output is the file the scene's NavMeshSurface
// names (resources/Nav/<scene>.navmesh).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/AssetError.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/nav/Navigation.h"
#include "game/app/Registration.h"

// Exit codes tell the build what went wrong: 2 for bad arguments, 3 for a scene without a surface
// or a broken resource, 1 for other failures such as an output that cannot be written.
int main(int argc, char** argv) {
  std::string resources, scene, out;
  // Options are read as pairs of name and value, and the test on i + 1 keeps argv[i + 1] within
  // the arguments.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--resources"))
      resources = argv[i + 1];
    else if (!std::strcmp(argv[i], "--scene"))
      scene = argv[i + 1];
    else if (!std::strcmp(argv[i], "--out"))
      out = argv[i + 1];
    else {
      std::fprintf(stderr, "velmar-navbake: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (resources.empty() || scene.empty()) {
    std::fprintf(stderr, "usage: velmar-navbake --resources DIR --scene NAME [--out FILE]\n");
    return 2;
  }
  // The audio system, the component registry and the resource root are all set up before the scene
  // is loaded below. The null device lets the bake run on a machine without sound.
  engine::AudioSystemDef quiet;
  quiet.forceNullDevice = true;
  engine::AudioSystem audio(quiet);
  engine::AudioSource::SetSystem(&audio);
  RegisterAllComponents();
  engine::Resources::SetRoot(resources);
  try {
    auto asset = engine::Resources::LoadOrThrow<engine::SceneAsset>("Scenes/" + scene);
    // The surface supplies the bake settings and, when --out is absent, the name of the output
    // file.
    engine::nav::NavMeshSurface* surface = engine::nav::FindSurface(asset->roots);
    if (!surface) {
      std::fprintf(stderr, "velmar-navbake: Scenes/%s has no NavMeshSurface\n", scene.c_str());
      return 3;
    }
    engine::nav::NavGeometry g;
    engine::nav::CollectStaticGeometry(asset->roots, g);
    engine::nav::NavBakeReport report;
    auto bytes = engine::nav::NavMesh::Bake(g, surface->settings(), &report);
    if (out.empty()) out = engine::nav::NavMeshFile(surface->navMesh).string();
    // The mesh is written beside its target and then renamed over it, so a failed write returns
    // before the previous mesh is touched. The inner block closes the stream, which flushes it,
    // before the rename.
    std::string tmp = out + ".tmp";
    {
      std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!f) {
        std::fprintf(stderr, "velmar-navbake: cannot write %s\n", tmp.c_str());
        return 1;
      }
    }
    std::rename(tmp.c_str(), out.c_str());
    // The triangle list holds three entries per triangle, hence the division.
    std::printf("velmar-navbake: %s: %zu triangles, %zu links -> %d polygons in %.1f ms (%zu bytes)\n", scene.c_str(),
                g.triangles.size() / 3, g.links.size(), report.polygons, report.milliseconds, bytes.size());
  } catch (const engine::AssetError& e) {
    std::fprintf(stderr, "velmar-navbake: broken resource: %s\n", e.what());
    return 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmar-navbake: %s: %s\n", scene.c_str(), e.what());
    return 1;
  }
  // Resources are released while the audio system still exists, and the static pointer to it is
  // cleared before the local object is destroyed on return.
  engine::Resources::UnloadAll();
  engine::AudioSource::SetSystem(nullptr);
  return 0;
}
