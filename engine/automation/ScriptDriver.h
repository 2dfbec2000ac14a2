#pragma once
// The automation driver: runs a small command language against the live game, one command at a
// time, each frame. docs/automation.md is the reference. Other modules add commands (taps, keys,
// screenshots) through RegisterCommand.
#include <functional>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class ScriptDriver {
 public:
  struct Step {
    enum Kind { Done, Wait, Fail } kind = Done;
    std::function<bool()> until;  // Wait: checked each frame until it returns true; a throw fails the line
    std::string message;          // Fail: what was expected and what was found
    std::function<Step()> then;   // Wait: the verdict once the wait is over (a failure stops the script)
    static Step Ok() { return {}; }
    static Step WaitUntil(std::function<bool()> f) { return {Wait, std::move(f), {}, {}}; }
    static Step Failed(std::string m) { return {Fail, {}, std::move(m), {}}; }
    Step Then(std::function<Step()> f) && {
      then = std::move(f);
      return std::move(*this);
    }
  };
  using Args = std::vector<std::string>;
  using Handler = std::function<Step(const Args&)>;

  static ScriptDriver& Get();
  // `usage` is shown when a script calls the command with the wrong number of arguments.
  void RegisterCommand(const std::string& name, int minArgs, int maxArgs, std::string usage, Handler handler);

  // Parses the script; a syntax fault (unknown command, wrong arity, unclosed quote) is
  // reported with its line before anything runs. Returns false then.
  bool Load(const std::string& file, std::string& error);
  bool LoadText(const std::string& text, const std::string& name, std::string& error);
  // Hooks the input slot of the frame. The script ends the program when it finishes (exit 0)
  // or when a step fails (exit 1, the line and what was found on stderr).
  void Start();
  bool running() const { return _running; }
  bool failed() const { return _failed; }

  // Finds an object by path ("Root/Child", "List/#2/Label" for the second child) or name,
  // inactive ones included.
  static GameObject* FindAny(const std::string& nameOrPath);

 private:
  ScriptDriver();
  void RegisterBuiltins();
  void RegisterExpectations();  // Expectations.cpp: positions, fields, wait-until
  void Tick();
  struct Command {
    std::string name;
    int minArgs, maxArgs;
    std::string usage;
    Handler handler;
  };
  struct Line {
    int number;
    std::string text;
    Args args;
    std::size_t command;  // index into _commands
  };
  const Command* Find(const std::string& name) const;
  std::vector<Command> _commands;
  std::vector<Line> _lines;
  std::string _file;
  std::size_t _next = 0;
  std::function<bool()> _waiting;
  std::function<Step()> _then;
  std::size_t _waitingIndex = 0;
  int _waitingLine = 0;
  bool _running = false;
  bool _failed = false;
  bool _installed = false;
};

}  // namespace engine
