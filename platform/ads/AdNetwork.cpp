/*
 * Converts ad kinds and event types to text and reads an ad kind back from a word.
 */
#include "platform/ads/AdNetwork.h"

namespace ads {

std::string_view ToString(AdKind kind) {
  switch (kind) {
    case AdKind::Banner: return "Banner";
    case AdKind::Interstitial: return "Interstitial";
    case AdKind::RewardedVideo: return "RewardedVideo";
  }
  // Reached only by a value outside the enum, as each named kind returns above.
  return "";
}

// Matches exactly, case included: "rewarded" and "RewardedVideo" pass, "Rewarded" does not, and
// kind keeps its old value when false is returned.
bool AdKindFromName(std::string_view name, AdKind& kind) {
  if (name == "banner" || name == "Banner")
    kind = AdKind::Banner;
  else if (name == "interstitial" || name == "Interstitial")
    kind = AdKind::Interstitial;
  else if (name == "rewarded" || name == "RewardedVideo")
    kind = AdKind::RewardedVideo;
  else
    return false;
  return true;
}

std::string_view ToString(AdEventType type) {
  switch (type) {
    case AdEventType::Loaded: return "loaded";
    case AdEventType::LoadFailed: return "load failed";
    case AdEventType::Opened: return "opened";
    case AdEventType::ShowFailed: return "show failed";
    case AdEventType::Rewarded: return "rewarded";
    case AdEventType::Closed: return "closed";
    case AdEventType::Clicked: return "clicked";
  }
  return "";
}

}  // namespace ads
