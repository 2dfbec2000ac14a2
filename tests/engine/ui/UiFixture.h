#pragma once
// A 1334 x 750 screen with one scaled canvas, and helpers to build elements in code.
#include <gtest/gtest.h>

#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRegistration.h"
#include "engine/ui/UiSystem.h"

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::Get().Reset();
    engine::Time::Reset();
    engine::RegisterUiComponents();
    engine::Templates::RegisterLoaders();
    engine::Device::SetScreenSize(1334, 750);
    canvasObj = engine::CreateUiObject("Canvas");
    canvas = canvasObj->AddComponent<engine::Canvas>();
    canvasObj->AddComponent<engine::CanvasScaler>();
  }
  void TearDown() override {
    engine::EventSystem::current().CancelAll();
    engine::World::Get().Reset();
  }

  // An element at `center` (canvas units from the parent's centre) of `size`.
  engine::RectTransform* Element(const char* name, glm::vec2 center, glm::vec2 size,
                                 engine::Transform* parent = nullptr) {
    engine::GameObject* g = engine::CreateUiObject(name, parent ? parent : canvasObj->transform());
    auto* rt = static_cast<engine::RectTransform*>(g->transform());
    rt->anchoredPosition = center;
    rt->sizeDelta = size;
    return rt;
  }
  engine::Image* Box(const char* name, glm::vec2 center, glm::vec2 size, engine::Transform* parent = nullptr) {
    return Element(name, center, size, parent)->gameObject()->AddComponent<engine::Image>();
  }
  void Frame(float seconds = 1.0f / 60.0f) { engine::World::Get().RunFrame(seconds); }

  // Screen position (origin top-left, y down) of an element's centre, as pointers give it.
  static glm::vec2 Pointer(engine::Component* c) {
    glm::vec2 p = static_cast<engine::RectTransform*>(c->transform())->ScreenRect().center();
    return {p.x, float(engine::Device::screenHeight()) - p.y};
  }

  engine::GameObject* canvasObj = nullptr;
  engine::Canvas* canvas = nullptr;
};
