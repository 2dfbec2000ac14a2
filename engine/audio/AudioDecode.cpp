/*
 * Turns encoded audio, from a path or from bytes in memory, into interleaved 16-bit samples,
 * either all at once or in pieces through a reader that keeps its file open. Whole-file decoding
 * goes through ReadAll, and both it and the reader pull floats from libsndfile and pass them to
 * Convert, so the two routes agree on channel count and clamping. Probing reports channels, rate
 * and length; for Ogg names it first tries to read them straight from the page headers, and
 * otherwise opens the file with libsndfile. Failures come back as an empty result, with a message
 * if the caller passed a string.
 */
#include "engine/audio/AudioDecode.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

// Read-only view of an encoded file in memory for libsndfile's virtual I/O.
struct MemoryFile {
  // Borrowed, not copied: the encoded bytes must stay alive until the libsndfile handle using them
  // is closed.
  std::span<const std::byte> data;
  sf_count_t position = 0;
};

sf_count_t MemLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->data.size()); }
// The result is clamped to 0..size, so MemRead can subtract the position from the size without
// going negative. With 100 bytes, SEEK_END and -30 gives 70, while SEEK_SET and 150 gives 100,
// where the next read returns 0.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? sf_count_t(f->data.size()) : 0;
  f->position = std::clamp<sf_count_t>(base + offset, 0, sf_count_t(f->data.size()));
  return f->position;
}
// Near the end this gives a short count: at position 90 of 100, a request for 64 copies 10 bytes.
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t n = std::min<sf_count_t>(count, sf_count_t(f->data.size()) - f->position);
  if (n <= 0) return 0;
  std::memcpy(ptr, f->data.data() + f->position, size_t(n));
  f->position += n;
  return n;
}
// Fills the write slot of the callback table; the handle is opened with SFM_READ.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Scaling by 32767 keeps both signs symmetric: 1.2 clamps to 32767 and -1.0 gives -32767, so
// -32768 is never produced.
std::int16_t ToShort(float v) { return std::int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

// Interleaved floats of `inChannels` to PcmData's shape: mono and stereo kept, wider mixed down.
void Convert(const float* in, std::size_t frames, int inChannels, std::int16_t* out) {
  // `out` needs frames x inChannels samples here, but just one per frame in the mixdown below.
  if (inChannels <= 2) {
    std::transform(in, in + frames * std::size_t(inChannels), out, ToShort);
    return;
  }
  for (std::size_t i = 0; i < frames; ++i) {
    float sum = 0.0f;
    for (int c = 0; c < inChannels; ++c) sum += in[i * std::size_t(inChannels) + std::size_t(c)];
    // Averaging rather than summing keeps the mix in range: six channels at 0.5 sum to 3.0 and
    // come out as 0.5.
    out[i] = ToShort(sum / float(inChannels));
  }
}

// Accepts a declared length of at most one hour, which is 172,800,000 frames at 48000 Hz. A longer
// file is still decoded, just without trusting its header.
bool PlausibleFrames(const SF_INFO& info) {
  return info.frames > 0 && info.frames <= sf_count_t(info.samplerate) * 3600;
}

// Reads from the handle's current position to the end and leaves closing it to the caller. A file
// that yields no frames gives an empty PcmData, not an error.
std::optional<PcmData> ReadAll(SNDFILE* file, const SF_INFO& info, std::string* error) {
  if (info.channels <= 0 || info.samplerate <= 0) {
    if (error) *error = "the file declares no channels or no sample rate";
    return std::nullopt;
  }
  // Floats with clamping: Vorbis peaks slightly above full scale, and libsndfile's own
  // float-to-short path would wrap them into loud clicks.
  PcmData pcm;
  pcm.sampleRate = info.samplerate;
  pcm.channels = info.channels <= 2 ? info.channels : 1;
  // A damaged file may declare any length: reserve only what a sane one would.
  if (PlausibleFrames(info)) pcm.samples.reserve(size_t(info.frames * pcm.channels));
  // Sized by the file's own channels, since the mixdown happens after the read: six channels need
  // 24576 floats.
  std::vector<float> chunk(size_t(4096 * info.channels));
  for (;;) {
    sf_count_t got = sf_readf_float(file, chunk.data(), 4096);
    if (got <= 0) break;
    const size_t at = pcm.samples.size();
    // Grows by the frames actually read, so the final length follows the data and not the header.
    pcm.samples.resize(at + size_t(got) * size_t(pcm.channels));
    Convert(chunk.data(), size_t(got), info.channels, pcm.samples.data() + at);
  }
  return pcm;
}

// The top byte is widened before its shift, because an int shifted by 24 could run into the sign
// bit.
std::uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint64_t Le64(const unsigned char* p) { return Le32(p) | (std::uint64_t(Le32(p + 4)) << 32); }

// Channels and rate from the identification header on the first page, length from the granule
// position of the stream's last page. Anything unusual (chained or multiplexed streams, damage)
// answers nothing, and libsndfile takes over.
std::optional<AudioFileInfo> ProbeOggVorbis(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  unsigned char head[27 + 255 + 30];
  const size_t n = std::fread(head, 1, sizeof head, f);
  // The first page must have Ogg version 0 and the flag that marks the beginning of a stream.
  if (n < 27 || std::memcmp(head, "OggS", 4) != 0 || head[4] != 0 || !(head[5] & 0x02)) return std::nullopt;
  const std::uint32_t serial = Le32(head + 14);
  // Byte 26 counts the segment table entries that sit between the page header and the packet. With
  // one entry the packet starts at 28, its channel count is at 39 and its rate at 40.
  const size_t packet = 27 + head[26];
  if (n < packet + 16 || head[packet] != 1 || std::memcmp(head + packet + 1, "vorbis", 6) != 0) return std::nullopt;
  const int channels = head[packet + 11];
  const std::uint32_t rate = Le32(head + packet + 12);
  if (channels <= 0 || rate == 0 || rate > 768000) return std::nullopt;

  // A page is at most 65307 bytes: the last one starts within that distance of the end.
  if (std::fseek(f, 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(f);
  // A 100000-byte file is read from offset 34437 on; a file shorter than the window is read whole.
  const long tail = std::min<long>(size, 65536 + 27);
  std::vector<unsigned char> buf(static_cast<size_t>(tail));
  if (std::fseek(f, size - tail, SEEK_SET) != 0 || std::fread(buf.data(), 1, buf.size(), f) != buf.size())
    return std::nullopt;
  // Searches backwards so that the first match is the last page. The start leaves room for a full
  // 27-byte header: with 100 bytes, i begins at 73. Under 27 bytes the loop does not run.
  for (size_t i = buf.size() >= 27 ? buf.size() - 26 : 0; i-- > 0;) {
    const unsigned char* p = buf.data() + i;
    if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) continue;
    // A different serial means the last page belongs to another stream, so its granule would not
    // give this one's length.
    if (Le32(p + 14) != serial) return std::nullopt;
    const std::uint64_t granule = Le64(p + 6);
    if (granule == ~std::uint64_t(0)) continue;  // no packet ends on this page
    if (!(p[5] & 0x04)) return std::nullopt;     // the file ends before its stream does
    AudioFileInfo info;
    info.channels = channels <= 2 ? channels : 1;
    info.sampleRate = int(rate);
    info.frames = std::int64_t(granule);
    return info;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PcmData> DecodeAudioFile(const std::string& path, std::string* error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return std::nullopt;
  }
  auto pcm = ReadAll(file, info, error);
  sf_close(file);
  return pcm;
}

std::optional<PcmData> DecodeAudioMemory(std::span<const std::byte> encoded, std::string* error) {
  MemoryFile mem{encoded};
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info{};
  // `mem` is handed over by address, so the handle has to be closed before this function returns.
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &mem);
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return std::nullopt;
  }
  auto pcm = ReadAll(file, info, error);
  sf_close(file);
  return pcm;
}

std::optional<AudioFileInfo> ProbeAudioFile(const std::string& path, std::string* error) {
  // The name only decides whether the quick route is tried; a wrong extension fails the header
  // checks and falls through to libsndfile.
  const bool ogg = path.size() > 4 && (path.ends_with(".ogg") || path.ends_with(".OGG") || path.ends_with(".oga"));
  if (ogg)
    if (auto info = ProbeOggVorbis(path)) return info;
  SF_INFO sf{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sf);
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return std::nullopt;
  }
  if (sf.channels <= 0 || sf.samplerate <= 0) {
    sf_close(file);
    if (error) *error = "the file declares no channels or no sample rate";
    return std::nullopt;
  }
  AudioFileInfo info{sf.channels <= 2 ? sf.channels : 1, sf.samplerate, std::int64_t(sf.frames)};
  if (!PlausibleFrames(sf)) {
    // A cut-off file claims a length it does not have: count what it holds.
    auto pcm = ReadAll(file, sf, error);
    // Costs a full decode, with the samples dropped after counting.
    info.frames = pcm ? pcm->Frames() : 0;
  }
  sf_close(file);
  return info;
}

std::unique_ptr<AudioStreamReader> AudioStreamReader::Open(const std::string& path, std::string* error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return nullptr;
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    sf_close(file);
    if (error) *error = "the file declares no channels or no sample rate";
    return nullptr;
  }
  std::unique_ptr<AudioStreamReader> r(new AudioStreamReader());
  // From here the reader owns the handle and its destructor closes it; the failure paths above
  // close it themselves.
  r->_file = file;
  r->_fileChannels = info.channels;
  r->_channels = info.channels <= 2 ? info.channels : 1;
  r->_sampleRate = info.samplerate;
  return r;
}

AudioStreamReader::~AudioStreamReader() {
  if (_file) sf_close(static_cast<SNDFILE*>(_file));
}

// Counts are in frames: `out` must hold frames x the output channels. A short count is possible
// near the end, and 0 means the end or a read error.
std::size_t AudioStreamReader::Read(std::int16_t* out, std::size_t frames) {
  _scratch.resize(frames * std::size_t(_fileChannels));
  sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(_file), _scratch.data(), sf_count_t(frames));
  if (got <= 0) return 0;
  Convert(_scratch.data(), std::size_t(got), _fileChannels, out);
  return std::size_t(got);
}

// A negative frame goes to the start; false means libsndfile refused the position.
bool AudioStreamReader::Seek(std::int64_t frame) {
  return sf_seek(static_cast<SNDFILE*>(_file), sf_count_t(std::max<std::int64_t>(frame, 0)), SEEK_SET) >= 0;
}

}  // namespace engine
