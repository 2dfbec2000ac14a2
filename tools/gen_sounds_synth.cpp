// Synthesiser behind tools/gen_sounds: writes the game's music loop, interface effects and
// battle sounds as 32-bit float WAV files under the folder it is given; the script encodes them.
// Every random draw comes from a fixed-seed generator per sound, so a run gives the same files.
// Build and run through tools/gen_sounds; not part of the game's build.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Samples per second for the whole synthesiser: durations, oscillator steps and filter
// coefficients derive from it, and WriteWav puts it in the header.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
namespace fs = std::filesystem;

using Buffer = std::vector<float>;
// Both sides must keep the same length, because size() looks at the left one only and loops index
// both with it.
struct Stereo {
  Buffer l, r;
  explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
  size_t size() const { return l.size(); }
};

// Rounds to the nearest sample: 0.0005 s is 22.05 samples and gives 22.
size_t Samples(double seconds) { return size_t(std::lround(seconds * kRate)); }
// Equal temperament around note 69 at 440 Hz, twelve notes to a doubling: 81 gives 880 Hz and 57
// gives 220 Hz. Fractions of a note are allowed.
double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// xorshift64*: small, fast and the same on every machine.
struct Rng {
  std::uint64_t s;
  // A state of zero would stay zero for good; the added 1 gives seed 0 a usable start.
  explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double Uniform() {  // [0, 1)
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // can reach 0 but not 1.
    return double((s * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0);
  }
  double Noise() { return Uniform() * 2.0 - 1.0; }
  double Range(double a, double b) { return a + (b - a) * Uniform(); }
};

// Topology-preserving state-variable filter: stays stable while its cutoff is swept.
struct Svf {
  double ic1 = 0, ic2 = 0;
  double lp = 0, bp = 0, hp = 0;
  void Run(double x, double cutoff, double q) {
    // tan() runs off to infinity at half the sample rate. The upper limit of 0.45 * 44100 = 19845
    // Hz keeps its argument clear of that, so callers may pass a swept cutoff without checking it.
    // q must not be zero.
    cutoff = std::clamp(cutoff, 10.0, kRate * 0.45);
    const double g = std::tan(kPi * cutoff / kRate), k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
    const double v3 = x - ic2, v1 = a1 * ic1 + a2 * v3, v2 = ic2 + a2 * ic1 + a3 * v3;
    // The two integrator states carry the filter from sample to sample. Each signal path therefore
    // needs an Svf of its own, fed once per sample in order.
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    lp = v2;
    bp = v1;
    hp = x - k * v1 - v2;
  }
  // The comma runs the filter first and then returns the chosen output. Each of these calls
  // advances the state by one sample, so asking one filter for two outputs this way would process
  // the sample twice.
  double Low(double x, double c, double q = 0.707) { return Run(x, c, q), lp; }
  double Band(double x, double c, double q = 1.0) { return Run(x, c, q), bp; }
  double High(double x, double c, double q = 0.707) { return Run(x, c, q), hp; }
};

// A correction that spreads a jump over the sample before and the sample after it, which removes
// much of the aliasing. t is the phase since the jump and dt the phase step per sample. At t = 0
// the result is -1, at t = dt it has faded to 0, and just before the wrap it approaches +1.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Band-limited oscillator; phase in cycles.
struct Osc {
  double phase = 0;
  double Saw(double freq) {
    const double dt = freq / kRate;
    // The naive saw falls from +1 to -1 at the wrap. At phase 0 the sum is 0 - 1 + 1 = 0, the
    // middle of the jump.
    double v = 2.0 * phase - 1.0 - PolyBlep(phase, dt);
    Step(dt);
    return v;
  }
  double Pulse(double freq, double width) {
    const double dt = freq / kRate;
    // Two jumps need correcting: the rise at phase 0 and the fall at phase = width. The second
    // call shifts the phase so that its own zero lands on the fall: fmod(width + 1 - width, 1) is
    // 0.
    double v = (phase < width ? 1.0 : -1.0) + PolyBlep(phase, dt) - PolyBlep(std::fmod(phase + 1.0 - width, 1.0), dt);
    Step(dt);
    return v;
  }
  double Sine(double freq) {
    double v = std::sin(2 * kPi * phase);
    Step(freq / kRate);
    return v;
  }
  double Triangle(double freq) {
    // Starts at -1 for phase 0, peaks at +1 for phase 0.5 and returns. It has corners but no
    // jumps, so it goes without PolyBlep.
    double v = 1.0 - 4.0 * std::abs(phase - 0.5);
    Step(freq / kRate);
    return v;
  }
  // Keeps the phase within one cycle, as Saw, Pulse and Triangle assume. Subtracting the floor
  // also handles a step longer than a cycle. Because the phase is carried over, a changing
  // frequency bends the pitch without a break in the wave.
  void Step(double dt) {
    phase += dt;
    phase -= std::floor(phase);
  }
};

double Adsr(double t, double dur, double a, double d, double s, double r) {
  double v;
  if (t < a)
    v = t / a;
  else if (t < a + d)
    v = 1.0 - (1.0 - s) * (t - a) / d;
  else
    v = s;
  if (t > dur) v *= std::max(0.0, 1.0 - (t - dur) / r);
  return v;
}

// Samples past the end are dropped, which lets the building blocks render their full tails near
// the end of a buffer without checking its length.
void Add(Buffer& b, size_t at, double v) {
  if (at < b.size()) b[at] += float(v);
}

// ---- effects -----------------------------------------------------------------------------------

// A Schroeder-Moorer reverb (eight damped combs, four allpasses per side), after Jezar's
// public-domain tuning.
struct Reverb {
  struct Comb {
    std::vector<float> buf;
    size_t i = 0;
    float store = 0;
    // One delay line whose output is fed back through a one-pole low-pass. The slot is read before
    // it is overwritten, so the delay equals the buffer length. A larger damp keeps more of the
    // old store and makes the echoes lose their highs faster.
    float Run(float x, float feedback, float damp) {
      float y = buf[i];
      store = y * (1 - damp) + store * damp;
      buf[i] = x + store * feedback;
      if (++i == buf.size()) i = 0;
      return y;
    }
  };
  struct Allpass {
    std::vector<float> buf;
    size_t i = 0;
    // Scatters echoes in time without favouring any pitch strongly; the fixed 0.5 is the feedback
    // of the line.
    float Run(float x) {
      float b = buf[i];
      buf[i] = x + b * 0.5f;
      if (++i == buf.size()) i = 0;
      return b - x;
    }
  };
  Comb combs[2][8];
  Allpass alls[2][4];
  float feedback, damp;
  // A roomSize of 0.8 gives a feedback of 0.924. Up to a roomSize of 1 the feedback stays below 1,
  // which is what makes the tail die away.
  Reverb(float roomSize, float damping) : feedback(0.7f + 0.28f * roomSize), damp(damping) {
    const int c[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}, a[4] = {556, 441, 341, 225};
    for (int s = 0; s < 2; ++s) {
      // The right side's delay lines are 23 samples longer than the left's, 1139 against 1116 for
      // the first, so one mono input comes back as two differing tails with width.
      for (int k = 0; k < 8; ++k) combs[s][k].buf.assign(size_t(c[k] + 23 * s), 0.0f);
      for (int k = 0; k < 4; ++k) alls[s][k].buf.assign(size_t(a[k] + 23 * s), 0.0f);
    }
  }
  void Run(float inL, float inR, float& outL, float& outR) {
    // The input is summed to mono and scaled well down, because eight resonating combs add up on
    // each side.
    const float in = (inL + inR) * 0.015f;
    float o[2] = {0, 0};
    for (int s = 0; s < 2; ++s) {
      // The combs run side by side on the same input; the allpasses run one after another on their
      // sum.
      for (auto& c : combs[s]) o[s] += c.Run(in, feedback, damp);
      for (auto& a : alls[s]) o[s] = a.Run(o[s]);
    }
    outL = o[0];
    outR = o[1];
  }
};

// Returns the wet signal only, as long as the input. A tail needs silence at the end of the input
// to ring into, otherwise it is cut off.
Stereo ApplyReverb(const Stereo& in, float room, float damp) {
  Reverb rv(room, damp);
  Stereo out(in.size());
  for (size_t i = 0; i < in.size(); ++i) rv.Run(in.l[i], in.r[i], out.l[i], out.r[i]);
  return out;
}

// Ping-pong delay with a darkening feedback path.
Stereo ApplyPingPong(const Stereo& in, double delaySeconds, float feedback, double tone) {
  // The delay in samples is also the length of both lines, so it must come to at least one. The
  // menu music's 0.46875 s gives 20672.
  const size_t d = Samples(delaySeconds);
  Stereo out(in.size());
  Svf fl, fr;
  std::vector<float> bl(d, 0), br(d, 0);
  size_t j = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    // Both slots are read before either is rewritten. New sound enters the left line only, and
    // each line then feeds the other: with a feedback of 0.38 a sound returns on the left at full
    // level, on the right at 0.38, then on the left at about 0.14, ignoring the filters, which
    // darken each crossing further.
    float yl = bl[j], yr = br[j];
    out.l[i] = yl;
    out.r[i] = yr;
    bl[j] = float(fl.Low(in.l[i] * 0.5 + in.r[i] * 0.5 + yr * feedback, tone));
    br[j] = float(fr.Low(yl * feedback, tone));
    if (++j == d) j = 0;
  }
  return out;
}

// Adds up to the shorter of the two lengths, so neither side is read or written past its end.
void Mix(Stereo& into, const Stereo& from, float gain) {
  for (size_t i = 0; i < into.size() && i < from.size(); ++i) {
    into.l[i] += from.l[i] * gain;
    into.r[i] += from.r[i] * gain;
  }
}

// ---- output ------------------------------------------------------------------------------------

template <class T> void Put(std::FILE* f, T v) { std::fwrite(&v, sizeof v, 1, f); }

// Takes at least one channel, with the others as long as the first, whose length is used for all
// of them. Failure to open the file ends the program with status 1.
void WriteWav(const fs::path& path, const std::vector<const Buffer*>& channels) {
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "gen_sounds_synth: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  const std::uint32_t frames = std::uint32_t(channels[0]->size()), ch = std::uint32_t(channels.size());
  const std::uint32_t bytes = frames * ch * 4;
  // Put copies numbers byte for byte as the machine stores them, and RIFF fields are
  // little-endian, so the layout relies on a little-endian host.
  std::fwrite("RIFF", 1, 4, f);
  // Size of what follows this field: 4 for "WAVE", 26 for the fmt chunk (8 of header, 18 of
  // content), 12 for fact, 8 for the data header, then the samples. Adding or resizing a chunk
  // must change this sum.
  Put<std::uint32_t>(f, 4 + 26 + 12 + 8 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  // A format other than plain PCM uses the 18-byte layout, whose last field, the 0 below, is the
  // size of an extension that is not there.
  Put<std::uint32_t>(f, 18);
  Put<std::uint16_t>(f, 3);  // IEEE float
  Put<std::uint16_t>(f, std::uint16_t(ch));
  Put<std::uint32_t>(f, kRate);
  // Bytes per second, then bytes per frame: for stereo 44100 * 2 * 4 = 352800 and 8.
  Put<std::uint32_t>(f, kRate * ch * 4);
  Put<std::uint16_t>(f, std::uint16_t(ch * 4));
  Put<std::uint16_t>(f, 32);
  Put<std::uint16_t>(f, 0);
  // Float files carry this chunk with the number of frames, that is samples per channel and not in
  // total.
  std::fwrite("fact", 1, 4, f);
  Put<std::uint32_t>(f, 4);
  Put<std::uint32_t>(f, frames);
  std::fwrite("data", 1, 4, f);
  Put<std::uint32_t>(f, bytes);
  // Channels are interleaved: one sample of each per frame.
  for (std::uint32_t i = 0; i < frames; ++i)
    for (auto* c : channels) Put<float>(f, (*c)[i]);
  std::fclose(f);
}

double Peak(const Buffer& b) {
  double p = 0;
  for (float v : b) p = std::max(p, double(std::abs(v)));
  return p;
}

// Scales to a peak in dBFS; nothing may leave here clipped.
void Normalise(Buffer& b, double peakDb) {
  const double p = Peak(b);
  // A silent buffer is left alone; its peak of zero would be a divisor below.
  if (p <= 0) return;
  // 20 dB are a factor of ten in amplitude: a target of -2 dB is about 0.794, so a buffer peaking
  // at 2.0 is multiplied by about 0.397.
  const float g = float(std::pow(10.0, peakDb / 20.0) / p);
  for (auto& v : b) v *= g;
}
void Normalise(Stereo& s, double peakDb) {
  // Both sides share the gain of the louder one; scaling them separately would shift the stereo
  // balance.
  const double p = std::max(Peak(s.l), Peak(s.r));
  if (p <= 0) return;
  const float g = float(std::pow(10.0, peakDb / 20.0) / p);
  for (auto& v : s.l) v *= g;
  for (auto& v : s.r) v *= g;
}

void FadeEdges(Buffer& b, double inSeconds, double outSeconds) {
  // The fades are capped at the buffer's length, so a very short sound is still indexed within
  // bounds.
  const size_t fi = std::min(b.size(), Samples(inSeconds)), fo = std::min(b.size(), Samples(outSeconds));
  // The outermost sample at either end is multiplied by 0, so a one-shot starts and stops without
  // a click.
  for (size_t i = 0; i < fi; ++i) b[i] *= float(i) / float(fi);
  for (size_t i = 0; i < fo; ++i) b[b.size() - 1 - i] *= float(i) / float(fo);
}

// Set once in main before any sound is made; the saving functions build their paths on it.
fs::path gOut;
// Declared ahead of its definition because the two save functions below call it.
void DcBlock(Buffer& b);
// The order matters: removing the offset and fading both change the peak, so the level is set
// last. The buffer comes by value, which leaves the caller's copy as it was.
void SaveMono(const std::string& name, Buffer b, double peakDb) {
  DcBlock(b);
  FadeEdges(b, 0.0005, 0.01);
  Normalise(b, peakDb);
  WriteWav(gOut / (name + ".wav"), {&b});
}
void SaveStereo(const std::string& name, Stereo s, double peakDb) {
  DcBlock(s.l);
  DcBlock(s.r);
  // Same steps as for mono, with the fade-out twice as long at 0.02 s.
  FadeEdges(s.l, 0.0005, 0.02);
  FadeEdges(s.r, 0.0005, 0.02);
  Normalise(s, peakDb);
  WriteWav(gOut / (name + ".wav"), {&s.l, &s.r});
}

// A mono dry sound with a touch of room, still mono.
Buffer WithRoom(const Buffer& dry, float wet, float room = 0.5f, float damp = 0.4f) {
  // The reverb takes stereo, so the dry sound goes in on both sides and the two tails are averaged
  // back to one. The result is as long as the dry sound; its buffer must leave space for the tail.
  Stereo s(dry.size());
  s.l = dry;
  s.r = dry;
  Stereo w = ApplyReverb(s, room, damp);
  Buffer out(dry.size());
  for (size_t i = 0; i < dry.size(); ++i) out[i] = dry[i] + wet * 0.5f * (w.l[i] + w.r[i]);
  return out;
}

// ---- building blocks of effects ----------------------------------------------------------------

// A metallic clack: a noise tick and a few inharmonic modes ringing out, higher ones sooner.
void Clack(Buffer& b, double at, double gain, double pitch, Rng& rng, double ring = 0.02) {
  // The ratios are not whole numbers, which is what makes the sound read as metal rather than as a
  // musical note.
  const double ratios[4] = {1.0, 1.63, 2.47, 3.31}, amps[4] = {1.0, 0.7, 0.45, 0.3};
  double phase[4];
  // Random starting phases make repeated clacks differ. They may start away from zero, so the ramp
  // of 0.3 ms below hides the jump.
  for (double& p : phase) p = rng.Uniform();
  Svf hp;
  // Long enough for the slowest mode to fade: a ring of 0.02 renders 0.13 s, 6.5 time constants,
  // by which it is down to about 0.0015.
  const size_t start = Samples(at), n = Samples(ring * 6 + 0.01);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    double v = hp.High(rng.Noise(), 2000) * std::exp(-t / 0.0015) * 0.8;
    // Mode k dies at ring / (1 + 0.6 * k): a ring of 20 ms gives 20, 12.5, 9.1 and 7.1 ms.
    for (int k = 0; k < 4; ++k)
      v += amps[k] * std::sin(2 * kPi * (pitch * ratios[k] * t + phase[k])) * std::exp(-t * (1 + 0.6 * k) / ring) *
           std::min(1.0, t / 0.0003) * 0.35;
    Add(b, start + i, gain * v);
  }
}

// Evens out a peaky sound (clicks, clacks) so it does not vanish next to the shots.
Buffer Squash(Buffer b, double drive) {
  // Bringing the peak to 1 first makes drive mean the same for any input level. The curve maps 1
  // to 1 and lifts what is quieter: at a drive of 3, 0.3 becomes about 0.72.
  Normalise(b, 0.0);
  for (auto& v : b) v = float(std::tanh(v * drive) / std::tanh(drive));
  return b;
}

// Removes DC and sub-audio drift (one-pole high-pass at 20 Hz).
void DcBlock(Buffer& b) {
  // The pole sits at about 0.9972. Nearer to 1 the filter would pass lower frequencies and take
  // longer to settle.
  const double r = 1.0 - 2 * kPi * 20.0 / kRate;
  double x1 = 0, y1 = 0;
  for (auto& v : b) {
    const double y = v - x1 + r * y1;
    // v refers to the sample in the buffer, so the input has to be remembered before the output
    // replaces it.
    x1 = v;
    y1 = y;
    v = float(y);
  }
}

// A noise thud with a falling low tone, the core of steps, impacts and hits.
void Thud(Buffer& b, double at, double gain, double cutoff, double decay, double tone, Rng& rng) {
  Svf f;
  Osc o;
  // Seven time constants bring the envelope down to about a thousandth.
  const size_t start = Samples(at), n = Samples(decay * 7);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double env = std::exp(-t / decay) * std::min(1.0, t / 0.002);
    // The cutoff slides from its full value to half of it as the sound decays, so the thud gets
    // duller while it fades.
    double v = f.Low(rng.Noise(), cutoff * (0.5 + 0.5 * std::exp(-t / decay))) * 1.5;
    // A tone of 0 means noise only. Otherwise the pitch drops from 1.6 times the tone to the tone
    // itself within a few hundredths of a second.
    if (tone > 0) v += o.Sine(tone * (1.0 + 0.6 * std::exp(-t / 0.02))) * 0.8;
    Add(b, start + i, gain * env * v);
  }
}

// The recipes are filled in by position, so reordering or inserting a field changes the meaning of
// their numbers without any error.
struct ShotRecipe {
  double crackCutoff;  // Hz, brightness of the report
  double crackDecay;   // s
  double thumpFreq;    // Hz of the low body
  double thumpDecay;   // s
  double tailDecay;    // s of the rumble after the report
  double tailGain;
  double drive;   // saturation, the punch
  double length;  // s
};

// One gunshot: an N-wave crack, a low thump, a rumbling tail and saturation.
Buffer Shot(const ShotRecipe& s, Rng& rng) {
  // The length fixes the buffer, and whatever tail has not died by then is cut; SaveMono's closing
  // fade softens that end.
  Buffer b(Samples(s.length), 0.0f);
  Svf crack, crackHp, tail, tailHp;
  Osc thump;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    // One draw per sample feeds both the crack and the tail, so they are two filterings of the
    // same noise.
    const double n = rng.Noise();
    double v = 0;
    // The supersonic crack: a few ms of broadband pressure jump.
    if (t < 0.004) v += (t < 0.0015 ? 1.0 : -0.7) * (1 - t / 0.004) * 0.9;
    // The recipe's cutoff sets the brightness, and the high-pass at 180 Hz leaves the bottom to
    // the thump.
    v += crackHp.High(crack.Low(n, s.crackCutoff), 180) * std::exp(-t / s.crackDecay) * 1.3;
    // The pitch falls from 2.5 times thumpFreq to thumpFreq: for the pistol, from 350 to 140 Hz.
    v += thump.Sine(s.thumpFreq * (1.0 + 1.5 * std::exp(-t / 0.012))) * std::exp(-t / s.thumpDecay) * 1.1;
    // The rumble opens at 1050 Hz and closes towards 150 Hz, half as fast as it fades. The ramp of
    // 10 ms keeps it from adding to the crack.
    v += tailHp.High(tail.Low(n, 900 * std::exp(-t / (s.tailDecay * 2)) + 150), 60) * std::exp(-t / s.tailDecay) *
         std::min(1.0, t / 0.01) * s.tailGain;
    // The layers can add up well beyond 1; tanh rounds them off instead of clipping, and the
    // divisor makes an input of 1 come out as 1.
    b[i] = float(std::tanh(v * s.drive) / std::tanh(s.drive));
  }
  return b;
}

// Two second-order filters in a row give twice the slope of one, which is what makes a sound seem
// far off.
Buffer Lowpassed(Buffer b, double cutoff) {
  Svf f, g;
  for (auto& v : b) v = float(g.Low(f.Low(v, cutoff), cutoff));
  return b;
}

// ---- interface and result effects --------------------------------------------------------------

void MakeButton() {
  // Each sound seeds its own generator, so editing one sound leaves the noise of the others
  // unchanged.
  Rng rng(11);
  Buffer b(Samples(0.09), 0.0f);
  Osc a, c, low;
  Svf f;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    // The oscillators start at phase 0, so the click begins without a jump; the low one slides
    // from 840 to 420 Hz as it fades.
    double v = a.Sine(1750) * std::exp(-t / 0.018) * 0.6 + c.Sine(2630) * std::exp(-t / 0.010) * 0.3 +
               low.Sine(420 * (1 + std::exp(-t / 0.004))) * std::exp(-t / 0.012) * 0.5 +
               f.High(rng.Noise(), 4000) * std::exp(-t / 0.002) * 0.4;
    b[i] = float(v);
  }
  SaveMono("Music/Sound_Button", b, -4.0);
}

// A bell-like pluck: partials decaying at different rates.
void Chime(Buffer& b, double at, double freq, double gain, double decay) {
  // Partial k fades with decay / (1 + k): a decay of 0.25 s gives 250, 125, 83 and 62.5 ms, so the
  // bright start mellows into the fundamental.
  const double ratios[4] = {1.0, 2.0, 3.01, 4.2}, amps[4] = {1.0, 0.45, 0.25, 0.12};
  const size_t start = Samples(at), n = Samples(decay * 6);
  for (int k = 0; k < 4; ++k) {
    Osc o;
    for (size_t i = 0; i < n; ++i) {
      const double t = double(i) / kRate;
      Add(b, start + i,
          gain * amps[k] * o.Sine(freq * ratios[k]) * std::exp(-t * (1 + k) / decay) * std::min(1.0, t / 0.001));
    }
  }
}

void MakeCoin() {
  // The ringing notes would last 6 * 0.25 = 1.5 s; Add drops what passes 0.75 s.
  Buffer b(Samples(0.75), 0.0f);
  Chime(b, 0.0, Midi(83), 0.7, 0.08);   // B5, short
  Chime(b, 0.07, Midi(88), 1.0, 0.25);  // E6, ringing
  Chime(b, 0.07, Midi(95), 0.25, 0.15);
  SaveMono("Music/Sound_GetCoin", WithRoom(b, 0.25), -3.0);
}

// A brassy voice: detuned saws through a filter that opens with the attack.
void Brass(Stereo& s, double at, double dur, double note, double gain, double pan, double brightness = 1.0) {
  Osc o1, o2, o3;
  Svf f;
  const double freq = Midi(note);
  // The 0.4 s after the note hold the 0.35 s release of the envelope below.
  const size_t start = Samples(at), n = Samples(dur + 0.4);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double env = Adsr(t, dur, 0.025, 0.15, 0.75, 0.35);
    // The vibrato grows over the first 0.3 s, so short notes stay nearly straight and held ones
    // start to sing.
    const double vib = 1.0 + 0.004 * std::sin(2 * kPi * 5.2 * t) * std::min(1.0, t / 0.3);
    // The small detuning makes the three saws drift against each other: for a 440 Hz note the
    // second runs 1.76 Hz above the first.
    double v = o1.Saw(freq * vib) + 0.7 * o2.Saw(freq * vib * 1.004) + 0.5 * o3.Saw(freq * vib * 0.997);
    // The cutoff follows the envelope, so louder is also brighter; brightness scales that opening
    // and takes the edge off low supporting notes.
    v = f.Low(v, (600 + 3200 * brightness * env) * (1.0 + 0.4 * std::exp(-t / 0.05)), 0.9) * env * gain * 0.35;
    // Constant-power panning, 0 for left and 1 for right: at 0.5 both sides get 0.707, so a note
    // keeps its loudness wherever it sits. Values outside 0 to 1 would put a negative number under
    // a root.
    Add(s.l, start + i, v * std::sqrt(1 - pan));
    Add(s.r, start + i, v * std::sqrt(pan));
  }
}

void Cymbal(Stereo& s, double at, double gain, double decay, Rng& rng, bool swell = false) {
  Svf hp, bp;
  const size_t start = Samples(at), n = Samples(decay * 5);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double env = swell ? std::min(1.0, t / decay) * std::exp(-std::max(0.0, t - decay) / 0.15)
                             : std::exp(-t / decay) * std::min(1.0, t / 0.001);
    // High-passed noise gives the hiss and a band around 8500 Hz the shimmer, from separate draws
    // so that they do not move together.
    const double v = (hp.High(rng.Noise(), 5000) * 0.8 + bp.Band(rng.Noise(), 8500, 2.0) * 0.4) * env * gain;
    // The sides sway against each other about once a second, which keeps the ring from sounding
    // flat.
    Add(s.l, start + i, v * (0.9 + 0.1 * std::sin(t * 7)));
    Add(s.r, start + i, v * (0.9 - 0.1 * std::sin(t * 7)));
  }
}

void Timpani(Stereo& s, double at, double note, double gain, Rng& rng) {
  Osc o;
  Svf f;
  const size_t start = Samples(at), n = Samples(1.2);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    // The pitch starts 8 % sharp and settles within a tenth of a second, like a struck skin.
    double v = o.Sine(Midi(note) * (1 + 0.08 * std::exp(-t / 0.03))) * std::exp(-t / 0.35) +
               f.Low(rng.Noise(), 400) * std::exp(-t / 0.03) * 0.8;
    Add(s.l, start + i, v * gain);
    Add(s.r, start + i, v * gain);
  }
}

void MakeWin() {
  Rng rng(21);
  Stereo s(Samples(3.4));
  // A rising call in C major and a held tonic chord.
  const double beat = 0.14;
  Brass(s, 0.00, beat * 0.8, 67, 0.8, 0.45);
  Brass(s, beat, beat * 0.8, 67, 0.8, 0.45);
  Brass(s, beat * 2, beat * 0.8, 67, 0.8, 0.45);
  Brass(s, beat * 3, beat * 2.5, 72, 1.0, 0.5);
  Brass(s, beat * 6, beat * 0.8, 76, 0.9, 0.55);
  Brass(s, beat * 7, beat * 0.8, 74, 0.9, 0.55);
  // The call takes eight beats of 0.14 s, so the chord enters at 1.12 s. It is held until 2.62 s
  // and released by 2.97 s, inside the 3.4 s buffer with space for the reverb.
  const double hold = beat * 8;
  Brass(s, hold, 1.5, 79, 1.0, 0.5);
  Brass(s, hold, 1.5, 76, 0.8, 0.3);
  Brass(s, hold, 1.5, 72, 0.8, 0.7);
  Brass(s, hold, 1.5, 60, 0.9, 0.5, 0.6);
  Brass(s, hold, 1.5, 48, 0.7, 0.5, 0.4);
  Timpani(s, 0.0, 43, 0.5, rng);
  Timpani(s, beat * 3, 48, 0.6, rng);
  Timpani(s, hold, 36, 0.8, rng);
  Cymbal(s, hold, 0.5, 0.9, rng);
  // The reverb is computed from the dry sound in full before it is mixed back into the same
  // buffer.
  Stereo w = ApplyReverb(s, 0.75f, 0.35f);
  Mix(s, w, 0.45f);
  SaveStereo("Music/WinSound", s, -1.5);
}

void MakeLose() {
  Rng rng(22);
  Stereo s(Samples(3.4));
  // Falling minor line over a sinking low drone.
  const double step = 0.32;
  // G, F sharp, F and E flat; with the C and G added under the last note they form a C minor
  // chord.
  const double line[4] = {67, 66, 65, 63};
  for (int i = 0; i < 4; ++i) Brass(s, step * i, i == 3 ? 1.6 : step * 0.9, line[i], 0.9, 0.5, 0.6);
  Brass(s, step * 3, 1.6, 60, 0.8, 0.3, 0.45);
  Brass(s, step * 3, 1.6, 55, 0.7, 0.7, 0.4);
  // The drone lasts until the final notes end, 0.96 + 1.6 = 2.56 s.
  Brass(s, 0.0, step * 3 + 1.6, 36, 0.8, 0.5, 0.3);
  Timpani(s, step * 3, 36, 0.9, rng);
  Timpani(s, 0.0, 43, 0.5, rng);
  Stereo w = ApplyReverb(s, 0.8f, 0.5f);
  Mix(s, w, 0.5f);
  SaveStereo("Music/LoseSound", s, -1.5);
}

// A blast: a pressure punch, a collapsing roar of filtered noise, and debris settling.
Buffer Explosion(Rng& rng, double length, double size) {
  // length sets how much is rendered, while size stretches the decay times and raises the number
  // of debris ticks.
  Buffer b(Samples(length), 0.0f);
  Svf roar, roar2, sub;
  Osc boom;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    const double n = rng.Noise();
    // The boom falls from 108 Hz to 38 Hz in a fraction of a second.
    double v = boom.Sine(38 + 70 * std::exp(-t / 0.06)) * std::exp(-t / (0.35 * size)) * 1.4;
    // Two low-passes in a row close at different speeds, from 4300 and 2700 Hz down to 300 and
    // 200, which turns the roar from a crack into a rumble.
    v += roar2.Low(roar.Low(n, 300 + 4000 * std::exp(-t / 0.09)), 200 + 2500 * std::exp(-t / 0.2)) *
         std::exp(-t / (0.45 * size)) * std::min(1.0, t / 0.003) * 2.2;
    v += sub.Low(n, 90) * std::exp(-t / (0.8 * size)) * 2.0;
    if (t < 0.006) v += 1.2 * (1 - t / 0.006);
    b[i] = float(std::tanh(v * 1.8));
  }
  // Debris: small ticks thinning out.
  for (int k = 0; k < int(40 * size); ++k) {
    // The power of 1.6 crowds the ticks towards the start. For a length of 3.0 s they fall between
    // 0.15 and 2.65 s, clear of the end.
    const double at = 0.15 + std::pow(rng.Uniform(), 1.6) * (length - 0.5);
    Clack(b, at, 0.05 * std::exp(-at / 1.2), rng.Range(900, 3500), rng, 0.006);
  }
  return WithRoom(b, 0.35f, 0.8f, 0.5f);
}

void MakeExplosionOneShot() {
  Rng rng(31);
  SaveMono("Music/Explosion_One_Shot", Explosion(rng, 3.0, 1.2), -2.0);
}

// ---- the menu music ----------------------------------------------------------------------------

// 16 bars at 96 bpm in A minor (40 s). Everything is rendered twice in a row and the second pass
// kept, so reverb, delay and the tails of the last bar run on into the first: the loop point
// is seamless by construction.
constexpr double kBpm = 96.0;
// 60 / 96 = 0.625 s per beat.
constexpr double kBeat = 60.0 / kBpm;
constexpr int kBars = 16;
// 16 bars of 4 beats are 40 s or exactly 1764000 samples, so the second pass starts on a whole
// sample.
constexpr double kLoop = kBars * 4 * kBeat;

// Both are MIDI notes. The arpeggio takes the tones in this order, lowest first.
struct Chord {
  int bass;
  int tones[3];
};
// The tones stay between 55 and 65 and move by small steps from chord to chord, so the pad shifts
// gently while the bass makes the leaps.
const Chord kAm{45, {57, 60, 64}}, kF{41, {57, 60, 65}}, kC{36, {55, 60, 64}}, kG{43, {55, 59, 62}},
    kE{40, {56, 59, 64}}, kEm{40, {55, 59, 64}};
// One chord per bar: bars 0 to 7 are part A and bars 8 to 15 part B. The lead melody is written
// against this order, so a change here has to be matched there.
const Chord* const kProgression[kBars] = {&kAm, &kF, &kC,  &kG,  &kAm, &kF, &kC, &kE,
                                          &kF,  &kG, &kEm, &kAm, &kF,  &kG, &kE, &kE};

struct Note {
  double beat;  // from the loop start
  double length;
  int midi;
  double velocity;
};

// Instruments are kept on separate tracks because ducking and the delay and reverb sends treat
// them differently before the mix.
struct Music {
  Stereo pad, bass, arp, lead, bell, drums;
  Buffer duck;  // 1 = full, dips after each kick
  // Shared by the drums and cymbals in the order they are played, so adding or removing a hit
  // changes the noise of those after it.
  Rng rng{41};
  explicit Music(size_t n) : pad(n), bass(n), arp(n), lead(n), bell(n), drums(n), duck(n, 1.0f) {}
};

void PadNote(Stereo& s, double at, double dur, int midi, double vel) {
  Osc a, b, c;
  Svf fl, fr;
  const double f = Midi(midi);
  const size_t start = Samples(at), n = Samples(dur + 1.2);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double env = Adsr(t, dur, 0.35, 0.5, 0.8, 1.0) * vel;
    // The sweep runs on song time, at + t, so overlapping notes move together. Its period of 16
    // beats is 10 s and fits four times into the loop, so the filter is at the same place on both
    // sides of the loop point.
    const double cutoff = 900 + 500 * std::sin(2 * kPi * (at + t) / (kBeat * 16));
    // Two saws, 0.42 % above and below the note, and a triangle an octave under it.
    const double sa = a.Saw(f * 1.0042), sb = b.Saw(f * 0.9958), sc = c.Triangle(f * 0.5);
    // Each side leads with a different saw and hears a little of the other, which gives width
    // without leaving either side thin.
    Add(s.l, start + i, fl.Low(sa * 0.8 + sb * 0.2 + sc * 0.3, cutoff) * env * 0.16);
    Add(s.r, start + i, fr.Low(sb * 0.8 + sa * 0.2 + sc * 0.3, cutoff) * env * 0.16);
  }
}

void BassNote(Stereo& s, double at, double dur, int midi, double vel) {
  Osc saw, sub;
  Svf f;
  const double freq = Midi(midi);
  // The extra 0.08 s cover the release of 0.05 s.
  const size_t start = Samples(at), n = Samples(dur + 0.08);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double env = Adsr(t, dur, 0.004, 0.12, 0.6, 0.05) * vel;
    // The filter snaps shut from 1620 to 220 Hz, giving a pluck, while the sine an octave below
    // skips the filter and keeps the weight.
    double v = f.Low(saw.Saw(freq), 220 + 1400 * std::exp(-t / 0.06), 1.4) * 0.6 + sub.Sine(freq * 0.5) * 0.4;
    v *= env * 0.5;
    Add(s.l, start + i, v);
    Add(s.r, start + i, v);
  }
}

void ArpNote(Stereo& s, double at, int midi, double vel, double pan) {
  Osc o, o2;
  Svf f;
  const double freq = Midi(midi);
  // The length is fixed: at 0.35 s the decay of 0.09 s has fallen to about 2 %.
  const size_t start = Samples(at), n = Samples(0.35);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double env = std::exp(-t / 0.09) * std::min(1.0, t / 0.002) * vel;
    double v = f.Low(o.Pulse(freq, 0.5) * 0.6 + o2.Triangle(freq * 2) * 0.4, 1200 + 3000 * std::exp(-t / 0.04)) * env *
               0.15;
    Add(s.l, start + i, v * std::sqrt(1 - pan));
    Add(s.r, start + i, v * std::sqrt(pan));
  }
}

void LeadNote(Stereo& s, double at, double dur, int midi, double vel) {
  Osc o, o2;
  Svf f;
  const double freq = Midi(midi);
  const size_t start = Samples(at), n = Samples(dur + 0.25);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double env = Adsr(t, dur, 0.012, 0.2, 0.7, 0.18) * vel;
    // Vibrato starts 0.15 s into the note and is full at 0.45 s. An eighth note of about 0.3 s
    // reaches only half of it.
    const double vib = 1.0 + 0.006 * std::sin(2 * kPi * 5.5 * t) * std::clamp((t - 0.15) / 0.3, 0.0, 1.0);
    double v = o.Pulse(freq * vib, 0.32) * 0.6 + o2.Saw(freq * vib * 1.003) * 0.35;
    v = f.Low(v, 1800 + 2200 * std::exp(-t / 0.15), 1.1) * env * 0.27;
    Add(s.l, start + i, v * 0.92);
    Add(s.r, start + i, v);
  }
}

void BellNote(Stereo& s, double at, double dur, int midi, double vel) {
  Osc car, mod;
  const double freq = Midi(midi);
  const size_t start = Samples(at), n = Samples(dur + 1.5);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double env = std::exp(-t / 0.9) * std::min(1.0, t / 0.003) * vel;
    // The index sets how strong the overtones are; it fades faster than the loudness, so the
    // strike is bright and the ring nearly pure.
    const double index = 2.2 * std::exp(-t / 0.25);
    const double m = mod.Sine(freq * 3.5) * index;
    // The modulation is added to the phase that is read but not stored, so the carrier keeps its
    // pitch. That is why the phase is read and stepped by hand instead of through Sine.
    const double v = std::sin(2 * kPi * car.phase + m) * env * 0.17;  // phase modulation
    car.Step(freq / kRate);
    Add(s.l, start + i, v);
    Add(s.r, start + i, v * 0.85);
  }
}

void Kick(Music& m, double at, double vel) {
  Osc o;
  const size_t start = Samples(at), n = Samples(0.45);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double click = t < 0.003 ? 0.5 * std::sin(kPi * t / 0.003) : 0.0;  // the beater, without a step
    // The pitch drops from 158 to 48 Hz; the fast fall makes the punch.
    const double v = (o.Sine(48 + 110 * std::exp(-t / 0.035)) * std::exp(-t / 0.22) + click) * vel * 0.6;
    Add(m.drums.l, start + i, v);
    Add(m.drums.r, start + i, v);
  }
  // The pad and bass breathe around each kick.
  for (size_t i = 0; i < Samples(0.3) && start + i < m.duck.size(); ++i) {
    const double t = double(i) / kRate;
    // At a velocity of 1 the level dips to 0.55 and recovers within 0.3 s. Where two dips overlap,
    // min keeps the deeper one instead of multiplying them.
    m.duck[start + i] = std::min(m.duck[start + i], float(1.0 - 0.45 * vel * std::exp(-t / 0.09)));
  }
}

void Snare(Music& m, double at, double vel, bool clap) {
  Osc o;
  Svf f, c;
  const size_t start = Samples(at), n = Samples(0.3);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    double v = o.Sine(190 * (1 + 0.3 * std::exp(-t / 0.01))) * std::exp(-t / 0.05) * 0.5 +
               f.Band(m.rng.Noise(), 3500, 0.7) * std::exp(-t / 0.09) * 0.9;
    if (clap) {
      // Several hands: bursts at 0 to 10 ms and 12 to 20 ms, then the tail from 24 ms, with the
      // gaps held at a fifth.
      const double burst = (t < 0.01 || (t > 0.012 && t < 0.02) || t > 0.024) ? 1.0 : 0.2;
      v += c.Band(m.rng.Noise(), 1500, 1.5) * std::exp(-std::max(0.0, t - 0.024) / 0.08) * burst * 0.8;
    }
    v *= vel * 0.5 * std::min(1.0, t / 0.0007);
    Add(m.drums.l, start + i, v * 0.95);
    Add(m.drums.r, start + i, v);
  }
}

void Hat(Music& m, double at, double vel, bool open) {
  Svf f;
  // Open and closed hats differ only in rendered length and decay, 0.12 s against 0.025 s.
  const size_t start = Samples(at), n = Samples(open ? 0.4 : 0.08);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double v = f.High(m.rng.Noise(), 7500) * std::exp(-t / (open ? 0.12 : 0.025)) * std::min(1.0, t / 0.0005) *
                     vel * 0.35;
    Add(m.drums.l, start + i, v * 0.8);
    Add(m.drums.r, start + i, v);
  }
}

void ComposeLoop(Music& m, double offset) {
  // Turns beats from the loop start into seconds and adds the offset of the pass; the notes below
  // are placed through it.
  auto at = [&](double beat) { return offset + beat * kBeat; };
  const double step = 0.25;  // one sixteenth, in beats
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& c = *kProgression[bar];
    const double b0 = bar * 4.0;
    const bool partB = bar >= 8;
    // Held for 2.45 s of the 2.5 s bar, after which the release of 1 s overlaps the next chord, so
    // the pad has no gaps.
    for (int k = 0; k < 3; ++k) PadNote(m.pad, at(b0), 4 * kBeat - 0.05, c.tones[k], partB ? 0.85 : 1.0);
    // Bass: driving eighths with an octave lift on the off-beats of beats 2 and 4.
    for (int e = 0; e < 8; ++e) {
      // Eighths 3 and 7 fall at beats 1.5 and 3.5 counted from 0; there the bass jumps up twelve
      // semitones.
      const bool lift = e == 3 || e == 7;
      BassNote(m.bass, at(b0 + e * 0.5), 0.5 * kBeat * 0.8, c.bass + (lift ? 12 : 0), e % 2 == 0 ? 1.0 : 0.75);
    }
    // Arpeggio over the chord, up and down, sixteenths.
    const int arp[8] = {c.tones[0] + 12, c.tones[1] + 12, c.tones[2] + 12, c.tones[0] + 24,
                        c.tones[2] + 12, c.tones[1] + 12, c.tones[0] + 12, c.tones[1] + 12};
    for (int s16 = 0; s16 < 16; ++s16)
      ArpNote(m.arp, at(b0 + s16 * step), arp[s16 % 8], (s16 % 4 == 0 ? 1.0 : 0.7) * (partB ? 0.7 : 1.0),
              0.3 + 0.4 * ((s16 % 8) / 7.0));
    // Drums.
    Kick(m, at(b0), 1.0);
    Kick(m, at(b0 + 2), 0.9);
    // An extra, softer kick a sixteenth before the fourth beat in every second bar.
    if (bar % 2 == 1) Kick(m, at(b0 + 2.75), 0.6);
    Snare(m, at(b0 + 1), 0.9, partB);
    Snare(m, at(b0 + 3), 1.0, partB);
    // Bar 7 gets two strokes at beats 3.5 and 3.625; bar 15 gets four, from 3.25 to 3.625 in steps
    // of an eighth of a beat.
    if (bar == 7 || bar == 15) {
      // A fill into the next section, rising in strength.
      for (int k = 0; k < (bar == 15 ? 4 : 2); ++k)
        Snare(m, at(b0 + 3.5 + k * 0.125 - (bar == 15 ? 0.25 : 0)), 0.5 + 0.12 * k, false);
    }
    // Part A plays eighths and part B sixteenths. Hits halfway between beats are the loudest, and
    // the odd sixteenths are the softest.
    for (int s16 = 0; s16 < 16; s16 += partB ? 1 : 2) {
      const bool off = s16 % 4 == 2;
      // In every second bar the hat at beat 3.5 is left open to lead into the next bar.
      if (s16 == 14 && bar % 2 == 1)
        Hat(m, at(b0 + s16 * step), 0.8, true);
      else
        Hat(m, at(b0 + s16 * step), off ? 0.9 : (s16 % 2 ? 0.35 : 0.6), false);
    }
    if (bar == 0 || bar == 8) {
      Cymbal(m.drums, at(b0), 0.35, 0.7, m.rng);
    }
  }
  // A bell answers the chords in the second half of part A.
  const Note bell[] = {{16, 2, 76, 0.9}, {18, 2, 72, 0.8}, {20, 2, 69, 0.9}, {22, 2, 72, 0.8},
                       {24, 2, 67, 0.9}, {26, 2, 76, 0.8}, {28, 3, 71, 0.9}, {31, 1, 68, 0.7}};
  // Beats count from the loop start, so 16 is the beginning of bar 4. The table is written an
  // octave lower than it sounds.
  for (const auto& n : bell) BellNote(m.bell, at(n.beat), n.length * kBeat, n.midi + 12, n.velocity);
  // The lead melody of part B, over F G Em Am F G E E.
  const Note lead[] = {
      {32, 1, 69, 0.9},     {33, 0.5, 72, 0.8},   {33.5, 0.5, 74, 0.8}, {34, 1.5, 76, 1.0},   {35.5, 0.5, 72, 0.8},
      {36, 1, 74, 0.9},     {37, 0.5, 71, 0.8},   {37.5, 0.5, 67, 0.8}, {38, 1, 74, 0.9},     {39, 0.5, 76, 0.8},
      {39.5, 0.5, 74, 0.8}, {40, 1.5, 71, 0.9},   {41.5, 0.5, 67, 0.8}, {42, 1, 64, 0.85},    {43, 0.5, 67, 0.8},
      {43.5, 0.5, 71, 0.8}, {44, 2.5, 69, 1.0},   {47, 0.5, 72, 0.8},   {47.5, 0.5, 74, 0.8}, {48, 1, 76, 1.0},
      {49, 0.5, 77, 0.85},  {49.5, 0.5, 76, 0.8}, {50, 1, 72, 0.9},     {51, 1, 69, 0.85},    {52, 1, 74, 0.9},
      {53, 1, 79, 1.0},     {54, 0.5, 77, 0.85},  {54.5, 0.5, 76, 0.8}, {55, 1, 74, 0.9},     {56, 1.5, 76, 1.0},
      {57.5, 0.5, 74, 0.8}, {58, 0.5, 72, 0.8},   {58.5, 0.5, 71, 0.8}, {59, 1, 68, 0.9},     {60, 3, 71, 0.95},
  };
  // The 5 % cut from each length makes repeated notes separate.
  for (const auto& n : lead) LeadNote(m.lead, at(n.beat), n.length * kBeat * 0.95, n.midi, n.velocity);
}

void MakeMenuMusic() {
  const size_t loopN = Samples(kLoop);
  Music m(loopN * 2);
  // The first pass exists only to fill the delay, the reverb and the note tails that reach into
  // the second. Notes running past the end of the second are dropped by Add.
  ComposeLoop(m, 0.0);
  ComposeLoop(m, double(loopN) / kRate);
  // Applied after both passes are composed, because only then does the curve hold the dips of all
  // the kicks. Only the pad and the bass are ducked.
  for (size_t i = 0; i < m.duck.size(); ++i) {
    m.pad.l[i] *= m.duck[i];
    m.pad.r[i] *= m.duck[i];
    m.bass.l[i] *= m.duck[i];
    m.bass.r[i] *= m.duck[i];
  }
  Stereo mix(loopN * 2);
  Mix(mix, m.pad, 1.0f);
  Mix(mix, m.bass, 1.0f);
  Mix(mix, m.arp, 1.0f);
  Mix(mix, m.lead, 1.0f);
  Mix(mix, m.bell, 1.0f);
  Mix(mix, m.drums, 1.0f);
  // Only the melodic tracks feed the delay; echoes of the bass or drums would blur the beat.
  Stereo delaySend(loopN * 2);
  Mix(delaySend, m.arp, 0.5f);
  Mix(delaySend, m.lead, 0.6f);
  Mix(delaySend, m.bell, 0.4f);
  // Three quarters of a beat, a dotted eighth, puts the echoes between the notes of the melody.
  Mix(mix, ApplyPingPong(delaySend, kBeat * 0.75, 0.38f, 3000), 0.45f);
  Stereo reverbSend(loopN * 2);
  // The bass is left out to keep the low end clear, and the drums get just a trace.
  Mix(reverbSend, m.pad, 0.5f);
  Mix(reverbSend, m.lead, 0.6f);
  Mix(reverbSend, m.bell, 0.8f);
  Mix(reverbSend, m.arp, 0.3f);
  Mix(reverbSend, m.drums, 0.12f);
  Mix(mix, ApplyReverb(reverbSend, 0.8f, 0.45f), 0.5f);
  // Done before the saturation, which would bend a shifted wave more on one side than on the
  // other.
  DcBlock(mix.l);
  DcBlock(mix.r);
  // Gentle bus saturation, then keep the second pass.
  Stereo out(loopN);
  for (size_t i = 0; i < loopN; ++i) {
    // Reads from loopN onwards: the second pass, which already carries the tails of the first.
    out.l[i] = float(std::tanh(mix.l[loopN + i] * 1.2));
    out.r[i] = float(std::tanh(mix.r[loopN + i] * 1.2));
  }
  Normalise(out, -2.0);
  // Written directly and not through SaveStereo, whose fades at both ends would be heard as a dip
  // at each repeat.
  WriteWav(gOut / "Music/Music_MainInterface.wav", {&out.l, &out.r});
}

// ---- battle sounds ------------------------------------------------------------------------------

void MakeWeapons() {
  struct Named {
    const char* name;
    ShotRecipe recipe;
    double peak;
  };
  const Named shots[] = {
      {"Pistol_Shot", {3200, 0.030, 140, 0.05, 0.18, 0.35, 2.2, 0.7}, -2.5},
      {"Rifle_Shot", {4200, 0.040, 110, 0.07, 0.30, 0.45, 2.8, 0.9}, -2.5},
      {"MachineGun_Shot", {3600, 0.032, 95, 0.06, 0.20, 0.40, 3.0, 0.55}, -2.5},
      {"Shotgun_Shot", {2600, 0.075, 75, 0.12, 0.45, 0.6, 3.2, 1.2}, -2.5},
      {"Sniper_Shot", {5200, 0.050, 85, 0.10, 0.55, 0.55, 3.4, 1.0}, -2.5},
  };
  // Seeds follow the order of the table, from 100 to 104. A row inserted in the middle changes the
  // noise of those after it, so new ones belong at the end.
  int seed = 100;
  for (const auto& s : shots) {
    Rng rng(std::uint64_t(seed++));
    Buffer b = Shot(s.recipe, rng);
    if (std::string(s.name) == "Pistol_Shot") Clack(b, 0.02, 0.06, 2400, rng, 0.015);  // the slide
    if (std::string(s.name) == "Sniper_Shot") {
      // Echoes off far hills, and the bolt cycling.
      Buffer echo = Lowpassed(b, 1400);
      // The echo was copied beforehand, so the echoes hold the shot but not each other or the
      // bolt. The buffer has to grow here because neither Clack nor WithRoom extends it.
      b.resize(Samples(2.2), 0.0f);
      for (double d : {0.32, 0.71}) {
        const size_t off = Samples(d);
        for (size_t i = 0; i < echo.size() && off + i < b.size(); ++i) b[off + i] += echo[i] * (d < 0.5 ? 0.3f : 0.15f);
      }
      Clack(b, 0.9, 0.08, 1700, rng, 0.02);
      Clack(b, 1.15, 0.1, 2100, rng, 0.02);
    }
    SaveMono("Sounds/Weapons/" + std::string(s.name), WithRoom(b, 0.18f), s.peak);
  }

  {  // Rocket launch: ignition pop, a rushing burn that recedes.
    Rng rng(110);
    Buffer b(Samples(1.8), 0.0f);
    Svf band, low;
    Osc o;
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = double(i) / kRate;
      const double n = rng.Noise();
      // The band climbs to about 2090 Hz in the first 0.15 s and then sinks, which gives the
      // impression of the rocket moving away.
      double v = band.Band(n, 500 + 1800 * std::min(1.0, t / 0.15) * std::exp(-t / 1.2), 0.8) *
                 std::min(1.0, t / 0.03) * std::exp(-t / 0.6) * 2.0;
      v += low.Low(n, 180) * std::exp(-t / 0.25) * 1.5;
      v += o.Sine(70 * (1 + std::exp(-t / 0.02))) * std::exp(-t / 0.08);
      b[i] = float(std::tanh(v * 1.5));
    }
    SaveMono("Sounds/Weapons/Rocket_Launch", WithRoom(b, 0.2f), -2.5);
  }
  {  // Knife swing: a band of air sweeping past.
    Rng rng(111);
    Buffer b(Samples(0.35), 0.0f);
    Svf f;
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = double(i) / kRate, x = t / 0.3;
      // A squared sine swells and fades smoothly over 0.3 s; the last 0.05 s of the buffer are
      // silent.
      const double env = x < 1 ? std::sin(kPi * x) * std::sin(kPi * x) : 0.0;
      b[i] = float(f.Band(rng.Noise(), 700 + 2200 * x, 2.5) * env * 2.0);
    }
    SaveMono("Sounds/Weapons/Knife_Swing", b, -4.0);
  }
  {  // Reload: magazine out, magazine in, bolt back and home.
    Rng rng(112);
    Buffer b(Samples(1.7), 0.0f);
    // Clacks are the metal and thuds the body of each movement: out at 0.05 s, in at 0.65 s, bolt
    // at 1.15 and 1.35 s. A tone of 0 leaves a thud without pitch.
    Clack(b, 0.05, 0.5, 1900, rng, 0.02);
    Thud(b, 0.08, 0.2, 900, 0.02, 0, rng);
    Thud(b, 0.65, 0.45, 1200, 0.025, 180, rng);
    Clack(b, 0.68, 0.7, 2300, rng, 0.025);
    Clack(b, 1.15, 0.55, 1500, rng, 0.02);
    Clack(b, 1.35, 0.8, 2000, rng, 0.03);
    // Squashing comes after the reverb, so the faint room sound is lifted along with the clicks.
    SaveMono("Sounds/Weapons/Reload", Squash(WithRoom(b, 0.15f), 3.0), -3.0);
  }
  {
    Rng rng(113);
    Buffer b(Samples(0.15), 0.0f);
    Clack(b, 0.0, 0.8, 3000, rng, 0.012);
    SaveMono("Sounds/Weapons/Empty_Click", Squash(b, 3.0), -6.0);
  }
  {  // Shotgun pump: back and forward.
    Rng rng(114);
    Buffer b(Samples(0.6), 0.0f);
    // Each stroke pairs a clack and a thud at the same moment; the forward one is higher and
    // louder.
    Clack(b, 0.02, 0.6, 1300, rng, 0.02);
    Thud(b, 0.02, 0.2, 700, 0.03, 0, rng);
    Clack(b, 0.25, 0.8, 1700, rng, 0.025);
    Thud(b, 0.25, 0.25, 800, 0.03, 0, rng);
    SaveMono("Sounds/Weapons/Shotgun_Pump", Squash(WithRoom(b, 0.15f), 3.0), -3.0);
  }
}

void MakeGrenade() {
  {
    Rng rng(120);
    Buffer b(Samples(0.3), 0.0f);
    Clack(b, 0.0, 0.7, 1100, rng, 0.03);
    Thud(b, 0.0, 0.5, 1500, 0.015, 260, rng);
    SaveMono("Sounds/Grenade/Grenade_Bounce", Squash(b, 3.0), -4.0);
  }
  Rng rng(121);
  // The same blast as the menu's one-shot, but shorter, smaller and from another seed.
  SaveMono("Sounds/Grenade/Grenade_Explosion", Explosion(rng, 2.6, 1.0), -2.0);
}

void MakeImpacts() {
  {
    Rng rng(130);
    Buffer b(Samples(0.3), 0.0f);
    Thud(b, 0.0, 1.0, 500, 0.03, 120, rng);
    Svf f;
    for (size_t i = 0; i < Samples(0.12); ++i) {
      const double t = double(i) / kRate;
      // The centre wobbles between 600 and 1200 Hz about 14 times a second, which makes the noise
      // sound wet.
      Add(b, i, f.Band(rng.Noise(), 900 + 300 * std::sin(t * 90), 3.0) * std::exp(-t / 0.04) * 0.7);
    }
    SaveMono("Sounds/Impacts/Impact_Flesh", b, -3.0);
  }
  {
    Rng rng(131);
    Buffer b(Samples(0.4), 0.0f);
    Svf r1, r2, hp;
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = double(i) / kRate;
      // A noise burst of 2 ms strikes two narrow bands. After it their input is zero and only
      // their stored energy rings on, at 420 and 980 Hz.
      const double x = t < 0.002 ? rng.Noise() : 0.0;
      b[i] = float((r1.Band(x, 420, 12) * 1.6 + r2.Band(x, 980, 10)) * std::exp(-t / 0.06) * 4.0 +
                   hp.High(rng.Noise(), 2500) * std::exp(-t / 0.006) * 0.6);
    }
    SaveMono("Sounds/Impacts/Impact_Wood", Squash(WithRoom(b, 0.1f), 3.0), -3.0);
  }
  {  // Iron: a ringing ping and a ricochet whistle falling away.
    Rng rng(132);
    Buffer b(Samples(0.8), 0.0f);
    // A ring of 0.12 s, several times that of the weapon clicks, turns the clack into a ping.
    Clack(b, 0.0, 1.0, 1850, rng, 0.12);
    Osc o;
    for (size_t i = 0; i < Samples(0.45); ++i) {
      const double t = double(i) / kRate;
      // The whistle slides from 4200 to 2000 Hz and starts and ends at zero under half a sine.
      Add(b, Samples(0.03) + i, o.Sine(4200 - 2200 * t / 0.45) * std::sin(kPi * t / 0.45) * 0.18);
    }
    SaveMono("Sounds/Impacts/Impact_Iron", WithRoom(b, 0.15f), -3.0);
  }
  {  // Ground: a dull thump and grit settling.
    Rng rng(133);
    Buffer b(Samples(0.45), 0.0f);
    Thud(b, 0.0, 1.0, 700, 0.035, 90, rng);
    for (int k = 0; k < 25; ++k) {
      // Squaring the draw crowds the grit just after the thump, between 0.01 and 0.31 s, and later
      // grains are quieter.
      const double at = 0.01 + std::pow(rng.Uniform(), 2.0) * 0.3;
      Clack(b, at, 0.12 * std::exp(-at / 0.12), rng.Range(1500, 5000), rng, 0.003);
    }
    SaveMono("Sounds/Impacts/Impact_Ground", Squash(b, 3.0), -3.0);
  }
}

void MakePlayer() {
  // Footsteps: heel then toe on gravelly ground; four variants so a walk does not repeat.
  for (int v = 0; v < 4; ++v) {
    Rng rng(std::uint64_t(140 + v));
    Buffer b(Samples(0.3), 0.0f);
    // Drawn once and reused for the toe at 1.4 times the cutoff, so heel and toe belong to the
    // same step.
    const double heelCut = rng.Range(350, 550);
    Thud(b, 0.0, 1.0, heelCut, 0.018, rng.Range(70, 95), rng);
    Thud(b, rng.Range(0.045, 0.07), 0.6, heelCut * 1.4, 0.015, 0, rng);
    for (int k = 0; k < 8; ++k) Clack(b, rng.Range(0.0, 0.1), 0.04, rng.Range(2500, 6000), rng, 0.003);
    SaveMono("Sounds/Player/Footstep_" + std::to_string(v + 1), b, -6.0);
  }
  // Hurt grunts: a glottal buzz through the formants of a short "uh", the pitch breaking down.
  const double formants[2][3] = {{640, 1190, 2390}, {730, 1090, 2440}};
  for (int v = 0; v < 2; ++v) {
    Rng rng(std::uint64_t(150 + v));
    Buffer b(Samples(0.45), 0.0f);
    Osc glottis;
    Svf f[3], breath;
    const double len = v == 0 ? 0.28 : 0.36, f0 = v == 0 ? 135 : 118;
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = double(i) / kRate;
      const double env = Adsr(t, len, 0.015, 0.08, 0.7, 0.08);
      // The pitch drops 28 % over the grunt, from 135 to about 97 Hz in the first variant; the 2 %
      // of noise roughens the voice.
      const double pitch = f0 * (1.0 - 0.28 * t / len) * (1.0 + 0.02 * rng.Noise());
      const double src = glottis.Saw(pitch) * 0.8 + breath.High(rng.Noise(), 1500) * 0.25;
      double out = 0;
      // Three bands in parallel shape the vowel. Higher ones are narrower, with a q of 8, 11 and
      // 14, and quieter, at 1, 1/2 and 1/3.
      for (int k = 0; k < 3; ++k) out += f[k].Band(src, formants[v][k], 8.0 + k * 3) / (1.0 + k);
      b[i] = float(std::tanh(out * env * 1.5));
    }
    SaveMono("Sounds/Player/Hurt_" + std::to_string(v + 1), WithRoom(b, 0.1f), -3.0);
  }
}

void MakeBomb() {
  {
    Buffer b(Samples(0.2), 0.0f);
    Osc o, o2;
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = double(i) / kRate;
      // Rises in 3 ms, holds until 0.11 s, then fades within a few hundredths; without the two
      // ramps the tone would click.
      const double env = t < 0.11 ? std::min(1.0, t / 0.003) : std::exp(-(t - 0.11) / 0.01);
      b[i] = float((o.Sine(2100) * 0.85 + o2.Sine(6300) * 0.15) * env);
    }
    SaveMono("Sounds/Bomb/Bomb_Beep", Lowpassed(b, 6000), -4.0);
  }
  {
    Rng rng(161);
    Buffer b(Samples(0.12), 0.0f);
    Clack(b, 0.0, 0.7, 3600, rng, 0.008);
    Clack(b, 0.03, 0.4, 2800, rng, 0.006);
    SaveMono("Sounds/Bomb/Defuse_Click", Squash(b, 3.0), -6.0);
  }
}

// Folds the last `fade` seconds under the first ones so the clip loops without a seam.
Buffer LoopCrossfade(const Buffer& b, double fade) {
  // The result is shorter than the input by the fade, so callers render that much extra. The input
  // must last at least twice the fade, or the loop below would write past the shortened copy.
  const size_t f = Samples(fade), n = b.size() - f;
  Buffer out(b.begin(), b.begin() + std::ptrdiff_t(n));
  for (size_t i = 0; i < f; ++i) {
    const double x = double(i) / double(f);
    // At i = 0 the output is b[n], the sample that follows the clip's last one, b[n - 1]; by i = f
    // it has moved over to the start of the clip. The squares of sine and cosine add up to 1,
    // which keeps noise at an even loudness through the fade.
    out[i] = float(b[i] * std::sin(x * kPi / 2) + b[n + i] * std::cos(x * kPi / 2));
  }
  return out;
}

void MakeAmbient() {
  {  // Wind: brown-ish noise through a slowly wandering band, gusting; loops every 12 s.
    Rng rng(170);
    const double len = 12.0, fade = 2.0;
    // 14 s are rendered and the crossfade returns 12.
    Buffer b(Samples(len + fade), 0.0f);
    Svf band, low;
    double brown = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = double(i) / kRate;
      // A running sum of noise with a small leak; without the leak it would wander off without
      // limit.
      brown = brown * 0.995 + rng.Noise() * 0.1;
      // The periods of 6 and 2.4 s fit 2 and 5 times into 12 s, so the gusts line up where the
      // clip is folded. The value stays between 0.1 and 1.0, which puts the centre between 395 and
      // 800 Hz.
      const double gust = 0.55 + 0.3 * std::sin(2 * kPi * t / 6.0) + 0.15 * std::sin(2 * kPi * t / 2.4 + 1.0);
      const double centre = 350 + 450 * gust;
      b[i] = float((band.Band(rng.Noise(), centre, 1.6) * 0.8 + low.Low(brown, 200) * 0.6) * gust);
    }
    SaveMono("Sounds/Ambient/Wind_Loop", LoopCrossfade(b, fade), -9.0);
  }
  // Distant birds: chirps swept in pitch, far away.
  for (int v = 0; v < 2; ++v) {
    Rng rng(std::uint64_t(171 + v));
    Buffer b(Samples(2.8), 0.0f);
    double at = 0.1;
    const int chirps = v == 0 ? 5 : 3;
    for (int c = 0; c < chirps; ++c) {
      // Length, pitch and slope are drawn anew for each chirp; a negative sweep falls and a
      // positive one rises.
      const double dur = rng.Range(0.06, 0.14), f0 = rng.Range(2800, 4200), sweep = rng.Range(-1500, 1200);
      Osc o;
      for (size_t i = 0; i < Samples(dur); ++i) {
        const double t = double(i) / kRate, x = t / dur;
        // On top of the sweep the pitch trills by 300 Hz, 38 times a second, and half a sine opens
        // and closes the chirp.
        Add(b, Samples(at) + i, o.Sine(f0 + sweep * x + 300 * std::sin(2 * kPi * 38 * t)) * std::sin(kPi * x) * 0.5);
      }
      at += dur + rng.Range(0.05, v == 0 ? 0.2 : 0.5);
    }
    SaveMono("Sounds/Ambient/Birds_Distant_" + std::to_string(v + 1), WithRoom(Lowpassed(b, 5000), 0.5f, 0.7f), -14.0);
  }
  // Distant gunfire: a short burst and a few single shots, dulled by distance and echoing.
  for (int v = 0; v < 2; ++v) {
    Rng rng(std::uint64_t(173 + v));
    Buffer b(Samples(3.5), 0.0f);
    const ShotRecipe far{3000, 0.04, 90, 0.08, 0.5, 0.7, 2.0, 1.2};
    const int shots = v == 0 ? 6 : 3;
    for (int s = 0; s < shots; ++s) {
      // The first variant is a burst at even gaps of 0.11 s; the second spaces its shots by random
      // gaps of more than half a second.
      const double at = v == 0 ? 0.1 + s * 0.11 : 0.1 + s * rng.Range(0.6, 0.9);
      Buffer shot = Lowpassed(Shot(far, rng), 900);
      // Shots last longer than the gaps in the burst, so they are added on top of each other,
      // stopping at the end of the buffer.
      for (size_t i = 0; i < shot.size() && Samples(at) + i < b.size(); ++i) b[Samples(at) + i] += shot[i] * 0.6f;
    }
    SaveMono("Sounds/Ambient/Gunfire_Distant_" + std::to_string(v + 1), WithRoom(b, 0.8f, 0.85f, 0.6f), -12.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_sounds_synth OUTPUT_FOLDER\n");
    return 2;
  }
  // Must come before the calls below, whose files go under this folder. The order among the calls
  // does not matter to the result, since no sound takes its random numbers from another.
  gOut = argv[1];
  MakeButton();
  MakeCoin();
  MakeWin();
  MakeLose();
  MakeExplosionOneShot();
  MakeMenuMusic();
  MakeWeapons();
  MakeGrenade();
  MakeImpacts();
  MakePlayer();
  MakeBomb();
  MakeAmbient();
  return 0;
}
