/*
 * Runs a text script against the live game, one command per line. Loading splits each line into
 * words and checks the command and its argument count up front, so a misspelt command is reported
 * before anything runs. Once started, a per-frame tick runs lines in order until one has to wait,
 * then polls that wait on later frames before going on. A failing line prints its file, number and
 * text and quits with code 1, while reaching the end quits with 0.
 */
#include "engine/automation/ScriptDriver.h"
#include "engine/core/Parse.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/store/KeyValueStore.h"

namespace engine {
namespace {

// Splits a line at white space; false means a quote was left open. A '#' starts a comment only
// where a word would begin, so "Rows/#2" is one word while a lone #2 has to be quoted. Quotes also
// count only at the start of a word: ab"c d" becomes ab"c and d".
bool Tokenize(const std::string& line, ScriptDriver::Args& out, std::string& error) {
  out.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string tok;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // A backslash inside quotes takes the next character as it is, which allows \" and \\;
        // there are no codes for newlines or tabs.
        if (c == '\\' && i < line.size()) {
          tok += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          tok += c;
        }
      }
      if (!closed) {
        error = "unclosed quote";
        return false;
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) tok += line[i++];
    }
    // Also reached for an empty pair of quotes, which is how a script passes an empty argument.
    out.push_back(std::move(tok));
  }
  return true;
}

// Follows a path below `from`: each step is a child's name, or "#N" for the N-th child counting
// from 1 (unnamed repeated items: rows, days, tiles); inactive children count.
GameObject* Walk(GameObject* from, std::string_view path) {
  GameObject* cur = from;
  while (cur && !path.empty()) {
    auto slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    GameObject* next = nullptr;
    long long n = 0;
    // If what follows '#' is no whole number, the step is taken as a plain name instead.
    if (step.size() > 1 && step[0] == '#' && ParseInt(std::string(step.substr(1)), n)) {
      // Out of range, such as "#0" or "#4" among three children, leaves next null and ends the
      // walk with nothing found.
      if (n >= 1 && n <= static_cast<long long>(cur->children().size()))
        next = cur->children()[std::size_t(n - 1)].get();
    } else {
      // The first child of that name is taken for good: if the rest of the path fails below it, a
      // later sibling with the same name is not tried.
      for (auto& c : cur->children())
        if (c->name() == step) {
          next = c.get();
          break;
        }
    }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return cur;
}

// Checks each root and then everything below it before going on to the next root, so a match deep
// under the first root wins over a later root of that name.
GameObject* FindIn(const std::vector<std::unique_ptr<GameObject>>& list, const std::string& name) {
  for (auto& o : list) {
    if (o->name() == name) return o.get();
    if (GameObject* f = o->FindDeepChild(name)) return f;
  }
  return nullptr;
}
}  // namespace

// The one driver is made on first use, with its built-in commands already registered.
ScriptDriver& ScriptDriver::Get() {
  static ScriptDriver d;
  return d;
}

ScriptDriver::ScriptDriver() {
  RegisterBuiltins();
  RegisterExpectations();
}

void ScriptDriver::RegisterCommand(const std::string& name, int minArgs, int maxArgs, std::string usage,
                                   Handler handler) {
  // An existing name is replaced in place, so loaded lines, which hold the command's index, stay
  // valid and use the new handler.
  for (auto& c : _commands)
    if (c.name == name) {
      c = {name, minArgs, maxArgs, std::move(usage), std::move(handler)};
      return;
    }
  _commands.push_back({name, minArgs, maxArgs, std::move(usage), std::move(handler)});
}

// Finds an object by bare name or by slash path, looking in the active scene before the persistent
// one. A path is first tried with its head as a root; only if that fails everywhere may the head
// be an object deeper down. Returns null if nothing matches.
GameObject* ScriptDriver::FindAny(const std::string& nameOrPath) {
  World& w = World::Get();
  const std::vector<std::unique_ptr<GameObject>>* lists[] = {&w.activeScene().roots(), &w.persistentScene().roots()};
  auto slash = nameOrPath.find('/');
  if (slash == std::string::npos) {
    for (auto* l : lists)
      if (GameObject* g = FindIn(*l, nameOrPath)) return g;
    return nullptr;
  }
  std::string first = nameOrPath.substr(0, slash);
  std::string rest = nameOrPath.substr(slash + 1);
  for (auto* l : lists)
    for (auto& r : *l) {
      if (r->name() != first) continue;
      if (GameObject* g = Walk(r.get(), rest)) return g;
    }
  // A path may also start below the roots ("Canvas/Button_Close" inside "UIRoot").
  for (auto* l : lists)
    for (auto& r : *l)
      if (GameObject* head = r->name() == first ? r.get() : r->FindDeepChild(first))
        if (GameObject* g = Walk(head, rest)) return g;
  return nullptr;
}

void ScriptDriver::RegisterBuiltins() {
  RegisterCommand("wait", 1, 1, "wait SECONDS", [](const Args& a) {
    double s;
    if (!ParseDouble(a[0], s) || s < 0) return Step::Failed("wait needs seconds, not '" + a[0] + "'");
    double until = Time::time + s;
    // The slack of 1e-9 lets a clock that lands a rounding error short of the target end the wait
    // now instead of a frame later.
    return Step::WaitUntil([until] { return Time::time + 1e-9 >= until; });
  });
  RegisterCommand("wait-real", 1, 1, "wait-real SECONDS", [](const Args& a) {
    double s;
    if (!ParseDouble(a[0], s) || s < 0) return Step::Failed("wait-real needs seconds, not '" + a[0] + "'");
    // Same as wait but on the unscaled clock, so scaling game time does not stretch it.
    double until = Time::unscaledTime + s;
    return Step::WaitUntil([until] { return Time::unscaledTime + 1e-9 >= until; });
  });
  RegisterCommand("frames", 1, 1, "frames N", [](const Args& a) {
    long long n;
    if (!ParseInt(a[0], n) || n < 0) return Step::Failed("frames needs a count, not '" + a[0] + "'");
    // "frames 1" run in frame 10 waits for frame 11.
    long long until = Time::frameCount + n;
    return Step::WaitUntil([until] { return Time::frameCount >= until; });
  });
  RegisterCommand("load", 1, 1, "load SCENE", [](const Args& a) {
    if (!SceneManager::SceneExists(a[0])) return Step::Failed("no scene '" + a[0] + "'");
    SceneManager::LoadScene(a[0]);
    std::string name = a[0];
    // One frame past the switch, so the new scene's objects have run Start before the next
    // command taps them.
    long long activeSince = -1;
    // The closure keeps its own state between polls, hence mutable: if the scene is first seen
    // active in frame 40, the wait ends in frame 41.
    return Step::WaitUntil([name, activeSince]() mutable {
      if (SceneManager::GetActiveSceneName() != name) return false;
      if (activeSince < 0) activeSince = Time::frameCount;
      return Time::frameCount > activeSince;
    });
  });
  RegisterCommand("expect-scene", 1, 1, "expect-scene NAME", [](const Args& a) {
    const std::string& s = SceneManager::GetActiveSceneName();
    return s == a[0] ? Step::Ok() : Step::Failed("expected scene '" + a[0] + "', found '" + s + "'");
  });
  RegisterCommand("expect-exists", 1, 1, "expect-exists PATH", [](const Args& a) {
    return FindAny(a[0]) ? Step::Ok() : Step::Failed("expected an object '" + a[0] + "', found none");
  });
  RegisterCommand("expect-missing", 1, 1, "expect-missing PATH", [](const Args& a) {
    return FindAny(a[0]) ? Step::Failed("expected no object '" + a[0] + "', found one") : Step::Ok();
  });
  RegisterCommand("expect-active", 1, 1, "expect-active PATH", [](const Args& a) {
    GameObject* g = FindAny(a[0]);
    // An absent object fails here and in expect-inactive alike; absence has its own command,
    // expect-missing.
    if (!g) return Step::Failed("expected '" + a[0] + "' active, found no such object");
    return g->activeInHierarchy() ? Step::Ok() : Step::Failed("expected '" + a[0] + "' active, found it inactive");
  });
  RegisterCommand("expect-inactive", 1, 1, "expect-inactive PATH", [](const Args& a) {
    GameObject* g = FindAny(a[0]);
    if (!g) return Step::Failed("expected '" + a[0] + "' inactive, found no such object");
    return g->activeInHierarchy() ? Step::Failed("expected '" + a[0] + "' inactive, found it active") : Step::Ok();
  });
  RegisterCommand("set-int", 2, 2, "set-int KEY VALUE", [](const Args& a) {
    long long v;
    if (!ParseInt(a[1], v)) return Step::Failed("set-int needs a whole number, not '" + a[1] + "'");
    KeyValueStore::Default().SetInt(a[0], static_cast<int>(v));
    return Step::Ok();
  });
  RegisterCommand("set-float", 2, 2, "set-float KEY VALUE", [](const Args& a) {
    double v;
    if (!ParseDouble(a[1], v)) return Step::Failed("set-float needs a number, not '" + a[1] + "'");
    KeyValueStore::Default().SetFloat(a[0], static_cast<float>(v));
    return Step::Ok();
  });
  RegisterCommand("set-string", 2, 2, "set-string KEY VALUE", [](const Args& a) {
    KeyValueStore::Default().SetString(a[0], a[1]);
    return Step::Ok();
  });
  RegisterCommand("delete-key", 1, 1, "delete-key KEY", [](const Args& a) {
    KeyValueStore::Default().DeleteKey(a[0]);
    return Step::Ok();
  });
  RegisterCommand("expect-int", 2, 2, "expect-int KEY VALUE", [](const Args& a) {
    long long want;
    if (!ParseInt(a[1], want)) return Step::Failed("expect-int needs a whole number, not '" + a[1] + "'");
    auto& kv = KeyValueStore::Default();
    // Checked apart from the value, since the default of 0 would otherwise make a missing key pass
    // for a stored 0. The float and string versions do the same.
    if (!kv.HasKey(a[0])) return Step::Failed("expected " + a[0] + " = " + a[1] + ", found no value");
    int got = kv.GetInt(a[0], 0);
    return got == want ? Step::Ok()
                       : Step::Failed("expected " + a[0] + " = " + a[1] + ", found " + std::to_string(got));
  });
  RegisterCommand("expect-float", 2, 2, "expect-float KEY VALUE", [](const Args& a) {
    double want;
    if (!ParseDouble(a[1], want)) return Step::Failed("expect-float needs a number, not '" + a[1] + "'");
    auto& kv = KeyValueStore::Default();
    if (!kv.HasKey(a[0])) return Step::Failed("expected " + a[0] + " = " + a[1] + ", found no value");
    float got = kv.GetFloat(a[0], 0.0f);
    // The store holds a float and the script a double: 0.1 reads back as about 0.1000000015, so
    // exact equality would fail.
    return std::fabs(got - want) < 1e-4
               ? Step::Ok()
               : Step::Failed("expected " + a[0] + " = " + a[1] + ", found " + std::to_string(got));
  });
  RegisterCommand("expect-string", 2, 2, "expect-string KEY VALUE", [](const Args& a) {
    auto& kv = KeyValueStore::Default();
    if (!kv.HasKey(a[0])) return Step::Failed("expected " + a[0] + " = \"" + a[1] + "\", found no value");
    std::string got = kv.GetString(a[0], "");
    return got == a[1] ? Step::Ok() : Step::Failed("expected " + a[0] + " = \"" + a[1] + "\", found \"" + got + "\"");
  });
  RegisterCommand("print", 0, 1000, "print TEXT...", [](const Args& a) {
    std::string line;
    for (auto& s : a) line += (line.empty() ? "" : " ") + s;
    std::printf("%s\n", line.c_str());
    // Flushed at once, so the text shows in step with the run even when output goes to a pipe.
    std::fflush(stdout);
    return Step::Ok();
  });
  RegisterCommand("quit", 0, 0, "quit", [](const Args&) {
    // Only requests the end; Tick sees the request after this line and runs no further ones.
    Device::Quit(0);
    return Step::Ok();
  });
}

// Reads the whole script into memory, so the file is not needed once the run has begun.
bool ScriptDriver::Load(const std::string& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = file + ": cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadText(ss.str(), file, error);
}

// Resets the run and replaces the script. The first bad line stops the load with "name:line:
// reason" in error; the lines before it are already stored, so a caller should start only after
// true.
bool ScriptDriver::LoadText(const std::string& text, const std::string& name, std::string& error) {
  _lines.clear();
  _next = 0;
  _waiting = nullptr;
  _failed = false;
  _file = name;
  std::istringstream in(text);
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    Args args;
    std::string why;
    if (!Tokenize(raw, args, why)) {
      error = name + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    // Blank and comment lines are skipped but still counted, so reported numbers match the file.
    if (args.empty()) continue;
    std::string cmd = args.front();
    args.erase(args.begin());
    // The list's size stands for "not found". The index is stored, not a pointer, because
    // registering more commands may move the list.
    std::size_t found = _commands.size();
    for (std::size_t i = 0; i < _commands.size(); ++i)
      if (_commands[i].name == cmd) found = i;
    if (found == _commands.size()) {
      error = name + ":" + std::to_string(number) + ": unknown command '" + cmd + "'";
      return false;
    }
    const Command& c = _commands[found];
    if (int(args.size()) < c.minArgs || int(args.size()) > c.maxArgs) {
      error = name + ":" + std::to_string(number) + ": usage: " + c.usage;
      return false;
    }
    if (cmd == "wait-until") {  // the expectation it repeats is checked like a line of its own
      // args[1] exists because wait-until itself asks for at least two arguments, checked just
      // above.
      const Command* inner = Find(args[1]);
      if (!inner) {
        error = name + ":" + std::to_string(number) + ": unknown command '" + args[1] + "'";
        return false;
      }
      // Leaves out the seconds and the inner name: "wait-until 5 expect-scene Menu" has 3
      // arguments, so 1 remains for expect-scene.
      int n = int(args.size()) - 2;
      if (n < inner->minArgs || n > inner->maxArgs) {
        error = name + ":" + std::to_string(number) + ": usage: wait-until SECONDS " + inner->usage;
        return false;
      }
    }
    _lines.push_back({number, raw, std::move(args), found});
  }
  return true;
}

// The frame system is added only once; later starts just set the flag again, as a second one would
// tick the script twice per frame.
void ScriptDriver::Start() {
  _running = true;
  if (_installed) return;
  _installed = true;
  World::Get().AddFrameSystem(FramePhase::Input, [this] { Tick(); });
}

void ScriptDriver::Tick() {
  if (!_running) return;
  // Commands run in the input slot, before Start: the first scene starts its objects in frame 1.
  if (Time::frameCount <= 1) return;
  // Reports a line and ends the run. Callers return right after it, so no later line runs.
  auto fail = [this](const Line& line, const std::string& message) {
    std::fprintf(stderr, "%s:%d: %s\n  %s\n", _file.c_str(), line.number, line.text.c_str(), message.c_str());
    _failed = true;
    _running = false;
    Device::Quit(1);
  };
  if (_waiting) {
    // A wait may give up (a time-out) by throwing; that fails its line.
    bool done = false;
    try {
      done = _waiting();
    } catch (const std::exception& e) {
      // _next already points past the waiting line, so the line to blame is the one before it.
      const Line& line = _lines[_next - 1];
      std::fprintf(stderr, "%s:%d: %s\n  %s\n", _file.c_str(), line.number, line.text.c_str(), e.what());
      _waiting = nullptr;
      _failed = true;
      _running = false;
      Device::Quit(1);
      return;
    }
    if (!done) return;
    _waiting = nullptr;
    if (_then) {
      // The verdict is taken out of _then before it is called, so it can run only once. When it
      // passes, the script goes on in this same frame.
      Step verdict = std::exchange(_then, nullptr)();
      if (verdict.kind == Step::Fail) return fail(_lines[_waitingIndex], verdict.message);
    }
  }
  // Lines run one after another within a frame until one has to wait, one fails or a quit is
  // requested.
  while (_next < _lines.size()) {
    const Line& line = _lines[_next++];
    Step step;
    try {
      step = _commands[line.command].handler(line.args);
    } catch (const std::exception& e) {
      // A handler that throws fails its line like one that returns a failure.
      step = Step::Failed(e.what());
    }
    if (step.kind == Step::Fail) return fail(line, step.message);
    if (step.kind == Step::Wait) {
      // A wait that is already satisfied still yields the frame, so "frames 0" means "now".
      if (step.until && !step.until()) {
        // The same closure that was just polled is kept, so state it has gathered, such as the
        // frame noted by load, carries over to the next tick.
        _waiting = std::move(step.until);
        _then = std::move(step.then);
        _waitingLine = line.number;
        _waitingIndex = _next - 1;
        return;
      }
      if (step.then)
        if (Step verdict = step.then(); verdict.kind == Step::Fail) return fail(line, verdict.message);
    }
    if (Device::quitRequested()) return;
  }
  // Reached only when every line has run without failing, so the process ends with the success
  // code.
  _running = false;
  Device::Quit(0);
}

}  // namespace engine
