/*
 * Creates an SDL window with its OpenGL context, loads the GL entry points through GLEW and drains
 * SDL's event queue on request. Open builds these in a fixed order, and once SDL video is up it
 * hands any failure to Close, which copes with a half-built window. The size, title, fullscreen
 * and swap calls check the window pointer first, so before Open they return zero or do nothing. A
 * quit event only sets a flag, which the owner's loop has to read.
 */
#include "engine/render/Window.h"

#include <GL/glew.h>

#include <algorithm>

#include "engine/core/CommandLineOption.h"
#include "engine/core/Log.h"

namespace engine::render {

const CommandLineOption kFullscreenOption{{.name = "fullscreen", .help = "windowed runs: desktop fullscreen"}};

bool Window::Open(const WindowDef& def) {
  if (_window) return true;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      Log::Error("SDL video unavailable: {}", SDL_GetError());
      return false;
    }
    _ownsSdlVideo = true;
  }
  // SDL reads these attributes when the window and context are created, so they have to be set
  // before both calls.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (def.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (def.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  flags |= def.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  // A requested size of 0 or below becomes 1.
  _window = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(def.width, 1),
                             std::max(def.height, 1), flags);
  if (!_window) {
    Log::Error("cannot create a {}x{} window: {}", def.width, def.height, SDL_GetError());
    Close();
    return false;
  }
  _context = SDL_GL_CreateContext(_window);
  if (!_context) {
    Log::Error("no OpenGL 3.3 core context: {}", SDL_GetError());
    Close();
    return false;
  }
  SDL_GL_MakeCurrent(_window, _context);
  glewExperimental = GL_TRUE;  // core profiles hide the extension string GLEW probes by default
  const GLenum err = glewInit();
  glGetError();  // glewInit trips a harmless GL_INVALID_ENUM on core contexts
  // On Wayland a GLX build of GLEW reports the missing X display only after it has loaded the core
  // functions, so that error is let through.
  if (err != GLEW_OK && err != GLEW_ERROR_NO_GLX_DISPLAY) {
    Log::Error("GLEW failed: {}", reinterpret_cast<const char*>(glewGetErrorString(err)));
    Close();
    return false;
  }
  SDL_GL_SetSwapInterval(def.vsync ? 1 : 0);
  _fullscreen = def.fullscreen;
  _closeRequested = false;
  Log::Info("OpenGL {} on {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
            reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  return true;
}

void Window::Close() {
  // The context goes before the window it was made for. Nulling both pointers lets the destructor
  // call Close again after an explicit call, and SDL video is shut down only if Open started it.
  if (_context) SDL_GL_DeleteContext(_context);
  if (_window) SDL_DestroyWindow(_window);
  _context = nullptr;
  _window = nullptr;
  if (_ownsSdlVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  _ownsSdlVideo = false;
}

void Window::PollEvents() {
  // What FrameEvents returns therefore lasts until the next poll.
  _events.clear();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) _closeRequested = true;
    _events.push_back(e);
  }
  // Listeners run after the drain so one may add or remove another without breaking the loop.
  for (const SDL_Event& ev : _events)
    for (std::size_t i = 0; i < _listeners.size(); ++i) _listeners[i].second(ev);
}

int Window::AddEventListener(EventListener listener) {
  _listeners.emplace_back(_nextListenerId, std::move(listener));
  return _nextListenerId++;
}

void Window::RemoveEventListener(int id) {
  // Ids count up from 1 and are not reused, so removing an unknown or already removed id does
  // nothing.
  std::erase_if(_listeners, [id](const auto& l) { return l.first == id; });
}

glm::ivec2 Window::Size() const {
  glm::ivec2 s(0);
  if (_window) SDL_GetWindowSize(_window, &s.x, &s.y);
  return s;
}

glm::ivec2 Window::DrawableSize() const {
  glm::ivec2 s(0);
  if (_window) SDL_GL_GetDrawableSize(_window, &s.x, &s.y);
  return s;
}

void Window::SetFullscreen(bool fullscreen) {
  if (!_window || fullscreen == _fullscreen) return;
  if (SDL_SetWindowFullscreen(_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log::Warning("the window's fullscreen switch failed: {}", SDL_GetError());
    return;
  }
  // Recorded only once SDL has accepted the switch, so a failed one can be tried again instead of
  // being skipped by the check at the top.
  _fullscreen = fullscreen;
}

void Window::SetTitle(const std::string& title) {
  if (_window) SDL_SetWindowTitle(_window, title.c_str());
}

void Window::SwapBuffers() {
  if (_window) SDL_GL_SwapWindow(_window);
}

}  // namespace engine::render
