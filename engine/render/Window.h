#pragma once
// The game window: SDL2 with an OpenGL 3.3 core context. Events are drained once per frame and
// handed to listeners (input, interface text entry) in the order they were added.
#include <SDL.h>

#include <functional>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

namespace engine::render {

struct WindowDef {
  std::string title = "Velmar Strike";
  int width = 1334;  // window points; the drawable may be larger on high-DPI screens
  int height = 750;
  bool resizable = true;
  bool fullscreen = false;  // desktop fullscreen, keeps the desktop resolution
  bool vsync = false;       // off by default: FramePacer holds the cap instead
  bool hidden = false;      // for tools that only render offscreen
};

class Window {
 public:
  using EventListener = std::function<void(const SDL_Event&)>;

  Window() = default;
  ~Window() { Close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // False with the reason logged when SDL video or a 3.3 core context is unavailable.
  bool Open(const WindowDef& def = {});
  void Close();
  bool IsOpen() const { return _window != nullptr; }

  // Drains SDL's queue into FrameEvents() and the listeners; notes quit and resize itself.
  void PollEvents();
  const std::vector<SDL_Event>& FrameEvents() const { return _events; }
  // Returns an id for RemoveEventListener.
  int AddEventListener(EventListener listener);
  void RemoveEventListener(int id);

  bool CloseRequested() const { return _closeRequested; }
  void RequestClose() { _closeRequested = true; }
  glm::ivec2 Size() const;          // window points
  glm::ivec2 DrawableSize() const;  // framebuffer pixels, what viewports and the UI use
  void SetFullscreen(bool fullscreen);
  bool IsFullscreen() const { return _fullscreen; }
  void SetTitle(const std::string& title);
  void SwapBuffers();
  SDL_Window* NativeHandle() const { return _window; }

 private:
  SDL_Window* _window = nullptr;
  SDL_GLContext _context = nullptr;
  std::vector<SDL_Event> _events;
  std::vector<std::pair<int, EventListener>> _listeners;
  int _nextListenerId = 1;
  bool _closeRequested = false;
  bool _fullscreen = false;
  bool _ownsSdlVideo = false;
};

}  // namespace engine::render
