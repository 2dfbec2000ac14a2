// The player-service client's answers: the input is a response body, read by every reader the
// client has (log-in, profile, names, player data, title data, boards, download addresses) and
// as a refusal.
#include <cstdint>
#include <exception>
#include <string>

#include "Answers.h"

namespace answers = platform::playerservice::answers;

namespace {
template <class F> void Try(F&& f) {
  try {
    (void)f();
  } catch (const std::exception&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The client parses with exceptions and turns a failure into "InvalidResponse".
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(data, data + size);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  Try([&] { return answers::Login(doc); });
  Try([&] { return answers::Profile(doc); });
  Try([&] { return answers::DisplayName(doc); });
  Try([&] { return answers::UserData(doc); });
  Try([&] { return answers::DataVersion(doc); });
  Try([&] { return answers::TitleData(doc); });
  Try([&] { return answers::Entries(doc); });
  Try([&] { return answers::DownloadUrl(doc); });
  (void)answers::Failure(400, doc, "ServiceError", "the service refused the request");
  return 0;
}
