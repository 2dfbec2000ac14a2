#pragma once
// Whole-text number parsing for command lines and scripts: "12abc" and "" are refused.
#include <string_view>

namespace engine {
bool ParseDouble(std::string_view text, double& out);
bool ParseFloat(std::string_view text, float& out);
bool ParseInt(std::string_view text, long long& out);
}  // namespace engine
