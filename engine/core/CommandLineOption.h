#pragma once
// A module's own command-line option. Each one is declared once, at namespace scope in the
// source that reads it:
//     const engine::CommandLineOption kFullscreenOption{{.name = "fullscreen", .help = "desktop fullscreen"}};
// Declaring it is what makes the parser accept it and --help list it, so the list is complete
// by construction; AppOptions::Extra refuses to read a name nobody declared.
#include <string>
#include <vector>

namespace engine {

enum class OptionValue {
  None,         // a switch: `--fullscreen`
  Text,         // any text
  WholeNumber,  // an integer from `min` to `max`
  OneOf,        // one of `choices`, exactly as written
};

struct OptionSpec {
  std::string name;         // without the leading "--"
  std::string placeholder;  // the value in --help: "N", "FILE"; empty for a switch
  std::string help;         // one line
  OptionValue value = OptionValue::None;
  long long min = 0, max = 0;
  std::vector<std::string> choices;
  // Further checks of the value; returns why it is refused, empty when it is accepted.
  std::string (*check)(const std::string& value) = nullptr;
};

class CommandLineOption {
 public:
  explicit CommandLineOption(OptionSpec option);
  const std::string& name() const { return _name; }
  // Every module option declared so far, in the order the declarations ran.
  static const std::vector<OptionSpec>& Declared();

 private:
  std::string _name;
};

}  // namespace engine
