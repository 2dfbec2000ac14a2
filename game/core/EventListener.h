#pragma once
// An object that adds all its bus listeners when it becomes active and removes the same ones
// when it becomes inactive.
class EventListener {
 public:
  virtual ~EventListener() = default;
  virtual void RegisterEvent() = 0;
  virtual void UnRegisterEvent() = 0;
};
