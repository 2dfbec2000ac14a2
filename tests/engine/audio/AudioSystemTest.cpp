// Play state, timing, one-shots, handles and the sound record, all on the null device, whose
// clock only moves with Update.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioSystem.h"

using engine::AudioSystem;
using engine::ClipId;
using engine::SourceDef;
using engine::SourceId;

namespace {

ClipId MakeTone(AudioSystem& audio, const char* name, double seconds, int channels = 1, int rate = 8000) {
  // Rounding matters because seconds * rate may land just below a whole number; 1.2 s at 8000 Hz
  // must give 9600 frames for the timing tests to hold.
  std::vector<std::int16_t> pcm(size_t(std::lround(seconds * rate)) * size_t(channels));
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::int16_t(8000.0 * std::sin(double(i) * 0.3));
  return audio.CreateClip(name, pcm, channels, rate);
}

// Frame-sized steps, as the game loop gives them.
void Advance(AudioSystem& audio, double seconds) {
  // The last step is cut to what remains, so the steps add up to `seconds` within rounding. The
  // 1e-9 slack prevents one more, near-zero step when t has drifted just under the target.
  const double step = 1.0 / 60.0;
  for (double t = 0.0; t + 1e-9 < seconds; t += step) audio.Update(std::min(step, seconds - t));
}

// `audio` has to be declared before `clip`, since members are initialised in that order and
// MakeTone uses it. The 1.2 s length is what the times in the tests below are worked out from.
class NullAudio : public ::testing::Test {
 protected:
  AudioSystem audio{{.forceNullDevice = true}};
  ClipId clip = MakeTone(audio, "Tone", 1.2);
};

}  // namespace

TEST(AudioSystemDevice, ForcedNullDeviceNeverTouchesTheSoundCard) {
  AudioSystem audio({.forceNullDevice = true});
  EXPECT_EQ(audio.DeviceKind(), engine::AudioDeviceKind::Null);
  EXPECT_EQ(audio.DeviceName(), "null");
}

// `elapsed` is clock time handed to Update, while `time` is the expected position within the clip,
// which differs once pitch or looping plays a part.
struct TimingCase {
  bool loop;
  float pitch;
  double elapsed;
  bool playing;
  double time;
};

TEST_F(NullAudio, PlayStateAndTimeFollowTheClock) {
  // Expected position is elapsed * pitch, wrapped at 1.2 s for loops: 3.0 s at pitch 1 gives 3.0 -
  // 2.4 = 0.6, and at pitch 0.5 gives 1.5 - 1.2 = 0.3. A clip played once that passes its end
  // reads 0.
  const TimingCase cases[] = {
      {false, 1.0f, 1.15, true, 1.15},  // a 1.2 s clip is still sounding just before its end
      {false, 1.0f, 1.25, false, 0.0},  // and has ended just after it
      {true, 1.0f, 3.0, true, 0.6},     // a loop keeps going and wraps
      {false, 2.0f, 0.55, true, 1.1},   // double speed runs through the clip twice as fast
      {false, 2.0f, 0.65, false, 0.0}, {true, 0.5f, 3.0, true, 0.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << " pitch " << c.pitch << " after " << c.elapsed);
    SourceId s = audio.CreateSource({.clip = clip, .pitch = c.pitch, .loop = c.loop});
    audio.Play(s);
    EXPECT_TRUE(audio.IsPlaying(s));
    Advance(audio, c.elapsed);
    EXPECT_EQ(audio.IsPlaying(s), c.playing);
    EXPECT_NEAR(audio.GetTime(s), c.time, 1e-6);
    // Each case gets its own source, so no state carries over from the one before.
    audio.DestroySource(s);
  }
}

TEST_F(NullAudio, PauseHoldsTimeAndUnPauseCarriesOn) {
  SourceId s = audio.CreateSource({.clip = clip});
  audio.Play(s);
  Advance(audio, 0.5);
  audio.Pause(s);
  // Far longer than the clip, so a pause that let the clock run on would show as an ended sound.
  Advance(audio, 5.0);
  EXPECT_TRUE(audio.IsPaused(s));
  EXPECT_FALSE(audio.IsPlaying(s));
  EXPECT_NEAR(audio.GetTime(s), 0.5, 1e-6);

  audio.UnPause(s);
  Advance(audio, 0.5);
  EXPECT_TRUE(audio.IsPlaying(s));
  EXPECT_NEAR(audio.GetTime(s), 1.0, 1e-6);
  // 1.0 + 0.3 passes the 1.2 s end.
  Advance(audio, 0.3);
  EXPECT_FALSE(audio.IsPlaying(s));
  EXPECT_FALSE(audio.IsPaused(s));  // an ended source is simply stopped
}

TEST_F(NullAudio, PlayRestartsAndStopRewinds) {
  SourceId s = audio.CreateSource({.clip = clip});
  audio.Play(s);
  Advance(audio, 0.7);
  audio.Play(s);
  EXPECT_NEAR(audio.GetTime(s), 0.0, 1e-9);
  // Without the restart the position would be 1.7 s, beyond the end; counted from the second Play
  // it is 1.0 s and still sounding.
  Advance(audio, 1.0);
  EXPECT_TRUE(audio.IsPlaying(s)) << "the restart must count from the second Play";
  audio.Stop(s);
  EXPECT_FALSE(audio.IsPlaying(s));
  EXPECT_EQ(audio.GetTime(s), 0.0);
  // Both Play calls are recorded, the restart included, while Stop adds no entry.
  EXPECT_EQ(audio.History().size(), 2u);
}

TEST_F(NullAudio, SetTimeWrapsLoopsAndClampsOnceClips) {
  SourceId once = audio.CreateSource({.clip = clip});
  SourceId loop = audio.CreateSource({.clip = clip, .loop = true});
  audio.Play(once);
  audio.Play(loop);
  // 5.0 is past the end and is held at 1.2 for the clip played once; the loop takes 2.0 - 1.2 =
  // 0.8.
  audio.SetTime(once, 5.0);
  audio.SetTime(loop, 2.0);
  EXPECT_NEAR(audio.GetTime(once), 1.2, 1e-9);
  EXPECT_NEAR(audio.GetTime(loop), 0.8, 1e-9);
  // A small step is enough to end the source standing at its end, while the loop simply moves on.
  audio.Update(0.01);
  EXPECT_FALSE(audio.IsPlaying(once));
  EXPECT_TRUE(audio.IsPlaying(loop));
}

TEST_F(NullAudio, OneShotsOverlapAndAreRecorded) {
  ClipId shortClip = MakeTone(audio, "Click", 0.3);
  SourceId music = audio.CreateSource({.clip = clip, .volume = 0.8f, .loop = true});
  // This source has no clip of its own, so its IsPlaying answers for one-shots alone.
  SourceId fx = audio.CreateSource({.volume = 0.5f});
  audio.Play(music);
  Advance(audio, 0.25);
  audio.PlayOneShot(fx, shortClip);
  audio.PlayOneShot(fx, clip, 0.5f);
  audio.PlayOneShot(fx, shortClip);  // the same clip again sounds on top of the first

  // Half a second outlasts both 0.3 s clicks but not the 1.2 s tone; the next 0.8 s brings the
  // total to 1.3 s and ends that too.
  Advance(audio, 0.5);
  EXPECT_TRUE(audio.IsPlaying(fx)) << "the 1.2 s one-shot still sounds";
  Advance(audio, 0.8);
  EXPECT_FALSE(audio.IsPlaying(fx));
  EXPECT_TRUE(audio.IsPlaying(music)) << "one-shots on another source leave the music alone";

  const auto& h = audio.History();
  // One entry for the music and three for the one-shots, oldest first. The start time is the
  // system clock at the call, hence 0.25 for the first click.
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0].clipName, "Tone");
  EXPECT_FALSE(h[0].oneShot);
  EXPECT_EQ(h[0].source, music);
  EXPECT_FLOAT_EQ(h[0].volume, 0.8f);
  EXPECT_EQ(h[0].startTime, 0.0);
  EXPECT_EQ(h[1].clipName, "Click");
  EXPECT_TRUE(h[1].oneShot);
  EXPECT_EQ(h[1].source, fx);
  EXPECT_FLOAT_EQ(h[1].volume, 0.5f);
  EXPECT_NEAR(h[1].startTime, 0.25, 1e-9);
  EXPECT_FLOAT_EQ(h[2].volume, 0.25f);  // source volume x scale
  audio.ClearHistory();
  EXPECT_TRUE(audio.History().empty());
}

TEST_F(NullAudio, StopAndPauseCoverOneShotsToo) {
  SourceId s = audio.CreateSource({.clip = clip});
  audio.Play(s);
  audio.PlayOneShot(s, clip);
  // Both the source's own clip and the one-shot are sounding here, so IsPlaying turns false only
  // if Stop ends the two of them.
  audio.Stop(s);
  EXPECT_FALSE(audio.IsPlaying(s));

  audio.PlayOneShot(s, clip);
  // Sounding time is 0.5 + 0.6 = 1.1 s when the 2 s pause is left out, just short of the 1.2 s
  // end; the final 0.2 s takes it past. Had the pause counted, the one-shot would be over before
  // UnPause.
  Advance(audio, 0.5);
  audio.Pause(s);
  Advance(audio, 2.0);
  audio.UnPause(s);
  Advance(audio, 0.6);
  EXPECT_TRUE(audio.IsPlaying(s)) << "the paused one-shot must not have run on";
  Advance(audio, 0.2);
  EXPECT_FALSE(audio.IsPlaying(s));
}

TEST_F(NullAudio, MutedSoundsRunButRecordSilence) {
  SourceId s = audio.CreateSource({.clip = clip, .mute = true});
  audio.Play(s);
  Advance(audio, 0.5);
  EXPECT_TRUE(audio.IsPlaying(s));
  // Mute affects loudness, not the clock: the source runs on and its history entry is still made,
  // with volume 0. Unmuting gives back the untouched default volume of 1.
  EXPECT_EQ(audio.AudibleGain(s), 0.0f);
  ASSERT_EQ(audio.History().size(), 1u);
  EXPECT_EQ(audio.History()[0].volume, 0.0f);
  audio.SetMute(s, false);
  EXPECT_FLOAT_EQ(audio.AudibleGain(s), 1.0f);
}

TEST_F(NullAudio, SystemPauseHoldsAllButMarkedSources) {
  SourceId world = audio.CreateSource({.clip = clip});
  SourceId menu = audio.CreateSource({.clip = clip, .ignoreListenerPause = true});
  audio.Play(world);
  audio.Play(menu);
  // The system pause is separate from a source's own Pause: `world` stays at 0 and inaudible while
  // `menu` advances, and it resumes without an UnPause call.
  audio.SetPaused(true);
  Advance(audio, 0.5);
  EXPECT_EQ(audio.GetTime(world), 0.0);
  EXPECT_NEAR(audio.GetTime(menu), 0.5, 1e-6);
  EXPECT_EQ(audio.AudibleGain(world), 0.0f);
  audio.SetPaused(false);
  Advance(audio, 0.5);
  EXPECT_NEAR(audio.GetTime(world), 0.5, 1e-6);
}

TEST_F(NullAudio, StaleHandlesResolveToNothing) {
  SourceId old = audio.CreateSource({.clip = clip});
  audio.Play(old);
  audio.DestroySource(old);
  EXPECT_FALSE(audio.SourceExists(old));
  EXPECT_FALSE(audio.IsPlaying(old));

  SourceId reused = audio.CreateSource({.clip = clip});
  // The slot is used again, so the index alone can't tell the two sources apart; the generation
  // can, and calls through the old handle do nothing.
  EXPECT_EQ(reused.index, old.index);
  EXPECT_NE(reused.generation, old.generation);
  audio.Play(reused);
  audio.Stop(old);  // must not reach the new source in the same slot
  audio.SetVolume(old, 0.0f);
  EXPECT_TRUE(audio.IsPlaying(reused));
  EXPECT_EQ(audio.GetVolume(reused), 1.0f);
  // A default-made id must not resolve either, even with a live source in the system.
  EXPECT_FALSE(audio.SourceExists(SourceId{}));
}

TEST_F(NullAudio, UnloadingAClipSilencesEverySoundOfIt) {
  ClipId other = MakeTone(audio, "Other", 2.0);
  SourceId a = audio.CreateSource({.clip = clip, .loop = true});
  SourceId b = audio.CreateSource();
  audio.Play(a);
  audio.PlayOneShot(b, clip);
  audio.PlayOneShot(b, other);
  // Covers both ways a clip can sound, as a source's own clip and as a one-shot. Source `b` keeps
  // playing, because its second one-shot uses another clip.
  audio.UnloadClip(clip);

  EXPECT_FALSE(audio.ClipExists(clip));
  EXPECT_EQ(audio.GetClip(clip), nullptr);
  EXPECT_FALSE(audio.IsPlaying(a));
  EXPECT_TRUE(audio.IsPlaying(b)) << "the other clip's one-shot goes on";
  EXPECT_TRUE(audio.GetSourceClip(a).IsNull());

  // Counting entries shows that playing an unloaded clip, through the source or as a one-shot,
  // starts nothing and records nothing.
  const size_t before = audio.History().size();
  audio.Play(a);
  audio.PlayOneShot(b, clip);
  EXPECT_EQ(audio.History().size(), before) << "a gone clip plays nothing";
  ClipId next = MakeTone(audio, "Next", 0.1);
  // Clip handles follow the same scheme as sources: the freed slot is taken again, but the old id
  // doesn't equal the new one.
  EXPECT_EQ(next.index, clip.index);
  EXPECT_FALSE(next == clip);
}

TEST(AudioHistory, KeepsTheNewestWithinItsCapacity) {
  // Fifty sounds against a capacity of 8 force old entries out many times over.
  AudioSystem audio({.forceNullDevice = true, .historyCapacity = 8});
  ClipId clip = MakeTone(audio, "Tick", 0.05);
  SourceId s = audio.CreateSource();
  for (int i = 0; i < 50; ++i) {
    audio.PlayOneShot(s, clip);
    // Each 0.05 s tick is over before the next begins, and the starts lie 0.1 s apart, so the last
    // one falls at 49 * 0.1 = 4.9.
    audio.Update(0.1);
  }
  const auto& h = audio.History();
  // The size is only bounded from above, so the history may hold fewer than 8 entries after
  // dropping some; what must hold is that the newest is there and the order is by start time.
  ASSERT_LE(h.size(), 8u);
  ASSERT_FALSE(h.empty());
  EXPECT_NEAR(h.back().startTime, 4.9, 1e-9);
  for (size_t i = 1; i < h.size(); ++i) EXPECT_LT(h[i - 1].startTime, h[i].startTime);
}

TEST(AudioSpatial, GainFallsWithDistanceOnlyForPlacedSources) {
  struct Case {
    float blend;
    glm::vec3 at;
    float expected;
  };
  // Past the minimum distance of 1 the gain is 1 / distance, with the distance scaled by the
  // blend: 10 * 0.5 = 5 gives 0.2. At 900 the distance is held at 50, giving 0.02.
  const Case cases[] = {
      {0.0f, {100, 0, 0}, 1.0f},    // 2D: distance does not matter
      {1.0f, {0, 0, -0.5f}, 1.0f},  // inside min distance
      {1.0f, {10, 0, 0}, 0.1f},     // inverse distance beyond it
      {1.0f, {0, 0, 900}, 0.02f},   // clamped at max distance 50
      {0.5f, {10, 0, 0}, 0.2f},     // half placed: heard as if half as far
  };
  AudioSystem audio({.forceNullDevice = true});
  for (const auto& c : cases) {
    SourceId s = audio.CreateSource(
        {.volume = 1.0f, .spatialBlend = c.blend, .position = c.at, .minDistance = 1.0f, .maxDistance = 50.0f});
    EXPECT_NEAR(audio.AudibleGain(s), c.expected, 1e-5) << "blend " << c.blend << " x " << c.at.x;
  }
  SourceId s = audio.CreateSource({.volume = 0.5f, .spatialBlend = 1.0f, .position = {3, 0, 4}});
  // From the moved listener the source is 4 away, a gain of 0.25; from the origin it would be 5
  // away and give 0.2, so a listener position that is ignored shows up. Source and listener volume
  // each halve the result, leaving 0.0625.
  audio.SetListener({3, 0, 0}, glm::quat(1, 0, 0, 0));
  audio.SetListenerVolume(0.5f);
  EXPECT_NEAR(audio.AudibleGain(s), 0.5f * 0.5f * 0.25f, 1e-6);
}

TEST(AudioSpatial, SettingsAreClampedToUsableRanges) {
  AudioSystem audio({.forceNullDevice = true});
  // All three values are out of range on purpose and go in through the source definition, so this
  // covers clamping at creation, not in the setters.
  SourceId s = audio.CreateSource({.volume = 3.0f, .pitch = 0.0f, .spatialBlend = -1.0f});
  EXPECT_EQ(audio.GetVolume(s), 1.0f);
  EXPECT_GT(audio.GetPitch(s), 0.0f) << "a zero pitch would freeze the clip forever";
  EXPECT_EQ(audio.GetSpatialBlend(s), 0.0f);
}

// The real sound card, when the machine has one. OpenAL is touched nowhere else in this process.
TEST(AudioRealDevice, PlaysAndRecordsLikeTheNullDevice) {
  // With no options given, the system may open a real device. A machine without one falls back to
  // the null device, and the test is then skipped, not failed.
  AudioSystem audio;
  if (audio.DeviceKind() == engine::AudioDeviceKind::Null)
    GTEST_SKIP() << "no sound card answered OpenAL on this machine; the device path was not exercised "
                    "(test_engine_audio_openal renders it into a file instead)";
  ClipId clip = MakeTone(audio, "Tone", 0.2, 1, 44100);
  SourceId s = audio.CreateSource({.clip = clip, .volume = 0.2f});
  audio.Play(s);
  audio.PlayOneShot(s, clip, 0.5f);
  EXPECT_TRUE(audio.IsPlaying(s));
  // Advance doesn't wait in real time, so the play state is expected to follow the time handed to
  // Update here as well.
  Advance(audio, 0.3);
  EXPECT_FALSE(audio.IsPlaying(s));
  ASSERT_EQ(audio.History().size(), 2u);
  EXPECT_TRUE(audio.History()[1].oneShot);
}
