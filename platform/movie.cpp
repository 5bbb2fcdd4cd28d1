/*
 * Plays paletted movies through FFmpeg: both open calls lead to OpenFromSource, which sets up
 * demuxer, decoders and sound and decodes the first frame. The decoded picture stays in MovieImpl;
 * MovieDoFrame copies it to the buffer given by MovieToBuffer, MovieWait tells whether its time
 * has come, and MovieNextFrame replaces it with the next. Sound has no call of its own: it is
 * queued while decoding looks for video, so it advances only with the frames. Nothing here locks a
 * movie's state.
 */
#include "platform/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sound.h"

namespace plat {

// Where a movie's bytes come from: a regular file read by position, or
// bytes in memory. Each reader keeps its own position.
struct MovieSource {
  MovieSource() = default;
  // The destructor closes fd, so a copy would close the same descriptor twice. Handing a source
  // over means moving its fields and setting the old fd to -1.
  MovieSource(const MovieSource&) = delete;
  MovieSource& operator=(const MovieSource&) = delete;
  int fd = -1;
  // Borrowed, not freed here: the bytes must outlive the movie.
  const uint8_t* data = nullptr;
  int64_t size = 0;
  ~MovieSource() {
    if (fd >= 0) ::close(fd);
  }
};

// FFmpeg keeps this struct's address as its callback argument, so it must not move while io
// exists.
struct MovieReader {
  const MovieSource* source = nullptr;
  int64_t pos = 0;
  AVIOContext* io = nullptr;
};

struct MovieImpl {
  MovieSource source;
  MovieReader reader;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int videoIndex = -1;
  int audioIndex = -1;
  // Set when the demuxer has no more packets; the decoder may still hold frames, so only
  // videoEnded stops decoding.
  bool inputEnded = false;
  bool videoEnded = false;
  std::vector<uint8_t> picture;
  uint32_t palette[256] = {};
  bool havePalette = false;
  // Stands when the file gives no usable frame rate.
  double frameMs = 100.0;
  bool started = false;
  // The tick at which frame 0 was due; the later due times are counted from it.
  uint32_t startTick = 0;
  SoundId sound = 0;
  int soundChannels = 0;
  std::vector<int16_t> soundBlock;
  uint8_t* target = nullptr;
  int targetLeft = 0, targetTop = 0, targetPitch = 0, targetWidth = 0, targetHeight = 0;
};

namespace {

int ReadSource(void* opaque, uint8_t* buf, int size) {
  auto* r = static_cast<MovieReader*>(opaque);
  const MovieSource* s = r->source;
  int64_t left = s->size - r->pos;
  // FFmpeg wants AVERROR_EOF at the end, not a count of 0. A position beyond the end lands here
  // too, since left is then negative.
  if (left <= 0 || size <= 0) return AVERROR_EOF;
  size_t want = static_cast<size_t>(std::min<int64_t>(left, size));
  ssize_t got;
  if (s->data) {
    std::memcpy(buf, s->data + r->pos, want);
    got = static_cast<ssize_t>(want);
  } else {
    // pread leaves the descriptor's own offset alone, so CountVideoPackets can use the same file
    // without disturbing the main reader.
    do got = ::pread(s->fd, buf, want, r->pos);
    while (got < 0 && errno == EINTR);
  }
  if (got <= 0) return got == 0 ? AVERROR_EOF : AVERROR(EIO);
  r->pos += got;
  return static_cast<int>(got);
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<MovieReader*>(opaque);
  int64_t base;
  // AVSEEK_FORCE is a flag that may be added to whence, so it is masked off before the comparison.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return r->source->size;
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = r->pos; break;
    case SEEK_END: base = r->source->size; break;
    default: return -1;
  }
  // The first test keeps the sum from overflowing. Seeking past the end is accepted; the next read
  // then reports end of file.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  r->pos = base + offset;
  return r->pos;
}

// Opens the container over the source through our own reader, so FFmpeg
// never opens a path itself.
bool OpenReader(const MovieSource* source, AVFormatContext** format, MovieReader* reader) {
  constexpr int kBufferBytes = 32768;
  reader->source = source;
  reader->pos = 0;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  if (!buffer) return false;
  reader->io = avio_alloc_context(buffer, kBufferBytes, 0, reader, ReadSource, nullptr, SeekSource);
  if (!reader->io) {
    av_free(buffer);
    return false;
  }
  *format = avformat_alloc_context();
  // This failure leaves reader->io allocated, so callers must run CloseReader even when OpenReader
  // returns false.
  if (!*format) return false;
  // Movie files come from outside: only containers that hold one movie and
  // open nothing else (a playlist format would open other files or hosts).
  (*format)->format_whitelist = av_strdup("smk,avi");
  (*format)->pb = reader->io;
  (*format)->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure the context is freed and set to null; the reader stays ours.
  return avformat_open_input(format, nullptr, nullptr, nullptr) >= 0;
}

void CloseReader(AVFormatContext** format, MovieReader* reader) {
  // With custom I/O this does not free the AVIOContext, which is therefore released afterwards.
  // Its buffer is taken from io because FFmpeg may have replaced the one first allocated.
  avformat_close_input(format);
  if (reader->io) {
    av_freep(&reader->io->buffer);
    avio_context_free(&reader->io);
  }
}

// Also cleans up a half-opened movie, as the FFmpeg free calls accept null pointers. The delete
// comes last because it closes the descriptor the reader uses.
void FreeImpl(MovieImpl* m) {
  if (!m) return;
  if (m->sound) SoundRelease(m->sound);
  swr_free(&m->resampler);
  avcodec_free_context(&m->video);
  avcodec_free_context(&m->audio);
  av_packet_free(&m->packet);
  av_frame_free(&m->frame);
  CloseReader(&m->format, &m->reader);
  delete m;
}

AVCodecContext* OpenDecoder(AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  ctx->thread_count = 1;
  if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0)
    avcodec_free_context(&ctx);
  return ctx;
}

// Counts the video packets of a file whose header gives no frame count.
int CountVideoPackets(const MovieSource* source, int videoIndex) {
  // A separate context and reader walk the whole file, so the main demuxer keeps its place. A
  // failure gives 0, which OpenFromSource raises to 1.
  AVFormatContext* f = nullptr;
  MovieReader reader;
  int count = 0;
  AVPacket* p = av_packet_alloc();
  if (p && OpenReader(source, &f, &reader) && avformat_find_stream_info(f, nullptr) >= 0) {
    while (av_read_frame(f, p) >= 0) {
      if (p->stream_index == videoIndex) ++count;
      av_packet_unref(p);
    }
  }
  av_packet_free(&p);
  CloseReader(&f, &reader);
  return count;
}

void QueueSound(MovieImpl* m, AVFrame* frame) {
  if (!m->sound || !m->resampler) return;
  // An upper bound that includes samples the resampler still holds; swr_convert returns the number
  // really made, per channel. 1024 stereo samples make 1024 * 2 * 2 = 4096 bytes.
  int room = swr_get_out_samples(m->resampler, frame->nb_samples);
  if (room <= 0) return;
  m->soundBlock.resize(static_cast<size_t>(room) * m->soundChannels);
  uint8_t* out = reinterpret_cast<uint8_t*>(m->soundBlock.data());
  int made = swr_convert(m->resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                         frame->nb_samples);
  if (made > 0)
    SoundQueueAppend(m->sound, m->soundBlock.data(),
                     static_cast<uint32_t>(made * m->soundChannels * sizeof(int16_t)));
}

// Borrows the frame that video decoding uses too, so it may run only when no video frame is held
// in it.
void DrainAudio(MovieImpl* m) {
  while (avcodec_receive_frame(m->audio, m->frame) == 0) {
    QueueSound(m, m->frame);
    av_frame_unref(m->frame);
  }
}

// Takes one decoded frame into the picture and palette; false for a frame
// that is not paletted.
bool TakeFrame(Movie* movie, AVFrame* f) {
  MovieImpl* m = movie->impl;
  if (f->format != AV_PIX_FMT_PAL8 || !f->data[0] || !f->data[1]) return false;
  int w = std::min(f->width, movie->Width), h = std::min(f->height, movie->Height);
  // Copied by rows because linesize may be wider than the picture. A frame smaller than the movie
  // leaves the rest of the old picture in place.
  for (int y = 0; y < h; ++y)
    std::memcpy(m->picture.data() + static_cast<size_t>(y) * movie->Width,
                f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0], static_cast<size_t>(w));
  const uint32_t* pal = reinterpret_cast<const uint32_t*>(f->data[1]);
  movie->NewPalette = !m->havePalette || std::memcmp(pal, m->palette, sizeof m->palette) != 0;
  std::memcpy(m->palette, pal, sizeof m->palette);
  m->havePalette = true;
  // Entries are 0xAARRGGBB: 0xFF204060 gives the bytes 0x20, 0x40, 0x60.
  for (int i = 0; i < 256; ++i) {
    movie->Palette[i * 3] = static_cast<uint8_t>(pal[i] >> 16);
    movie->Palette[i * 3 + 1] = static_cast<uint8_t>(pal[i] >> 8);
    movie->Palette[i * 3 + 2] = static_cast<uint8_t>(pal[i]);
  }
  return true;
}

// Decodes up to the next video frame, queueing the sound met on the way.
bool DecodeVideoFrame(Movie* movie) {
  MovieImpl* m = movie->impl;
  // The decoder is asked for a frame first and fed a packet only when it answers EAGAIN, so no
  // finished frame is left behind.
  for (;;) {
    if (m->videoEnded) return false;
    int r = avcodec_receive_frame(m->video, m->frame);
    if (r == 0) {
      bool ok = TakeFrame(movie, m->frame);
      av_frame_unref(m->frame);
      return ok;
    }
    if (r == AVERROR_EOF || (r != AVERROR(EAGAIN))) {
      m->videoEnded = true;
      return false;
    }
    if (m->inputEnded) {
      m->videoEnded = true;
      return false;
    }
    if (av_read_frame(m->format, m->packet) < 0) {
      m->inputEnded = true;
      // A null packet starts the flush; the loop then collects the frames the decoder still holds
      // until it reports the end.
      avcodec_send_packet(m->video, nullptr);
      if (m->audio) {
        avcodec_send_packet(m->audio, nullptr);
        DrainAudio(m);
      }
      continue;
    }
    if (m->packet->stream_index == m->videoIndex) {
      avcodec_send_packet(m->video, m->packet);
    } else if (m->audio && m->packet->stream_index == m->audioIndex) {
      if (avcodec_send_packet(m->audio, m->packet) == 0) DrainAudio(m);
    }
    av_packet_unref(m->packet);
  }
}

void OpenSound(MovieImpl* m) {
  int index = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return;
  AVCodecContext* a = OpenDecoder(m->format->streams[index]);
  if (!a) return;
  // Mono stays mono; sources with more than two channels are mixed down to stereo.
  int channels = a->ch_layout.nb_channels >= 2 ? 2 : 1;
  PcmFormat f;
  f.channels = static_cast<uint16_t>(channels);
  f.samplesPerSec = static_cast<uint32_t>(a->sample_rate);
  f.bitsPerSample = 16;
  // Stereo gives 4 bytes a sample frame, so 22050 Hz needs 88200 bytes a second.
  f.blockAlign = static_cast<uint16_t>(2 * channels);
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  AVChannelLayout out;
  av_channel_layout_default(&out, channels);
  SwrContext* swr = nullptr;
  if (a->ch_layout.nb_channels < 1 || !PcmFormatValid(f) ||
      swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, a->sample_rate, &a->ch_layout, a->sample_fmt,
                          a->sample_rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    avcodec_free_context(&a);
    return;
  }
  m->sound = SoundCreateQueue(f);
  if (!m->sound) {
    swr_free(&swr);
    avcodec_free_context(&a);
    return;
  }
  // The fields are set only once everything has succeeded; after any earlier return m->audio is
  // null and the movie plays silently.
  m->audio = a;
  m->audioIndex = index;
  m->resampler = swr;
  m->soundChannels = channels;
  SoundPlay(m->sound, false);
}

}  // namespace

namespace {

// Opens what the source holds; takes the source's file with it.
Movie* OpenFromSource(MovieSource&& source, bool withSound) {
  av_log_set_level(AV_LOG_QUIET);
  auto* m = new MovieImpl;
  m->source.fd = source.fd;
  m->source.data = source.data;
  m->source.size = source.size;
  // Ownership has passed to m, so the caller's destructor must not close the file.
  source.fd = -1;
  Movie* movie = new Movie;
  movie->impl = m;
  auto fail = [&]() -> Movie* {
    FreeImpl(m);
    delete movie;
    return nullptr;
  };
  if (!OpenReader(&m->source, &m->format, &m->reader)) return fail();
  if (avformat_find_stream_info(m->format, nullptr) < 0) return fail();
  m->videoIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m->videoIndex < 0) return fail();
  AVStream* vs = m->format->streams[m->videoIndex];
  m->video = OpenDecoder(vs);
  m->packet = av_packet_alloc();
  m->frame = av_frame_alloc();
  if (!m->video || !m->packet || !m->frame) return fail();
  movie->Width = vs->codecpar->width;
  movie->Height = vs->codecpar->height;
  if (movie->Width <= 0 || movie->Height <= 0 || movie->Width > 4096 || movie->Height > 4096) return fail();
  m->picture.assign(static_cast<size_t>(movie->Width) * movie->Height, 0);
  AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
  // A rate of 15/1 gives 66.67 ms a frame. The clamp keeps odd headers within 1 ms to 10 s.
  if (rate.num > 0 && rate.den > 0) m->frameMs = std::clamp(1000.0 * rate.den / rate.num, 1.0, 10000.0);
  movie->Frames = vs->nb_frames > 0 && vs->nb_frames < 10000000 ? static_cast<int>(vs->nb_frames)
                                                                 : CountVideoPackets(&m->source, m->videoIndex);
  // Must come before the first decode, or the sound packets met on the way to frame 0 would be
  // dropped.
  if (withSound && SoundIsOpen()) OpenSound(m);
  // The picture is ready when opening returns; a movie whose first frame is not paletted fails
  // here.
  if (!DecodeVideoFrame(movie)) return fail();
  if (movie->Frames < 1) movie->Frames = 1;
  return movie;
}

}  // namespace

Movie* MovieOpen(const char* name, bool withSound) {
  if (!name) return nullptr;
  auto path = ResolvePath(CurrentDir(), name);
  if (!path) return nullptr;
  // Opened without waiting and checked before FFmpeg sees it: a FIFO or a
  // device would block the open (and with it the game) for ever.
  MovieSource source;
  source.fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  // Each early return closes the descriptor through MovieSource's destructor.
  if (source.fd < 0 || ::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  source.size = st.st_size;
  return OpenFromSource(std::move(source), withSound);
}

// The bytes are not copied: they must stay valid until MovieClose.
Movie* MovieOpenBytes(const uint8_t* data, size_t size, bool withSound) {
  if (!data || size == 0) return nullptr;
  MovieSource source;
  source.data = data;
  source.size = static_cast<int64_t>(size);
  return OpenFromSource(std::move(source), withSound);
}

void MovieClose(Movie* movie) {
  if (!movie) return;
  FreeImpl(movie->impl);
  delete movie;
}

// Only remembers the target, which must stay valid for later MovieDoFrame calls; null pixels turn
// drawing off.
void MovieToBuffer(Movie* movie, int left, int top, int pitch, int width, int height, uint8_t* pixels) {
  if (!movie) return;
  MovieImpl* m = movie->impl;
  m->target = pixels;
  m->targetLeft = left;
  m->targetTop = top;
  m->targetPitch = pitch;
  m->targetWidth = width;
  m->targetHeight = height;
}

void MovieDoFrame(Movie* movie) {
  if (!movie || !movie->impl->target) return;
  MovieImpl* m = movie->impl;
  // Clips the movie to the target. With left -10, a 320-wide movie and a 640-wide target, x runs
  // from 0 to 310 and each source row starts at byte 10.
  int x0 = std::max(0, m->targetLeft), y0 = std::max(0, m->targetTop);
  int x1 = std::min(m->targetWidth, m->targetLeft + movie->Width);
  int y1 = std::min(m->targetHeight, m->targetTop + movie->Height);
  if (x1 <= x0 || y1 <= y0) return;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = m->picture.data() + static_cast<size_t>(y - m->targetTop) * movie->Width +
                         (x0 - m->targetLeft);
    std::memcpy(m->target + static_cast<ptrdiff_t>(y) * m->targetPitch + x0, src, static_cast<size_t>(x1 - x0));
  }
}

void MovieNextFrame(Movie* movie) {
  // FrameNum counts from 0, so the last frame stays and nothing loops.
  if (!movie || movie->FrameNum + 1 >= movie->Frames) return;
  if (DecodeVideoFrame(movie)) {
    ++movie->FrameNum;
  } else {
    // The file ends early: the frame shown is the last one.
    movie->Frames = movie->FrameNum + 1;
  }
}

int MovieWait(Movie* movie) {
  if (!movie) return 0;
  MovieImpl* m = movie->impl;
  uint32_t now = TickCount();
  if (!m->started) {
    m->started = true;
    // The first call makes the current frame due now, whatever its number.
    m->startTick = now - static_cast<uint32_t>(std::lround(movie->FrameNum * m->frameMs));
    return 0;
  }
  // Counting from the start keeps rounding errors from adding up. With 100 ms frames and start
  // 1000, frame 3 is due at 1300; at 1250 the answer is 1, wait.
  uint32_t due = m->startTick + static_cast<uint32_t>(std::lround(movie->FrameNum * m->frameMs));
  // The signed difference stays right when the tick counter wraps.
  return static_cast<int32_t>(now - due) < 0 ? 1 : 0;
}

void MovieVolumePan(Movie* movie, uint32_t trackMask, int volume, int pan) {
  if (!movie || !movie->impl->sound || (trackMask & 0xFE000u) == 0) return;
  int32_t hundredths = -10000;
  if (volume > 0) {
    // Hundredths of a decibel: 32768 gives 0 and 16384 about -602. Zero volume skips this, having
    // no logarithm, and louder values are capped at 0.
    double db = 2000.0 * std::log10(volume / 32768.0);
    hundredths = static_cast<int32_t>(std::lround(std::clamp(db, -10000.0, 0.0)));
  }
  SoundSetVolume(movie->impl->sound, hundredths);
  // Pan 32768 is the centre: 0 gives -10000, 49152 gives 5000, 65536 gives 10000.
  int32_t p = static_cast<int32_t>((static_cast<int64_t>(pan) - 32768) * 10000 / 32768);
  SoundSetPan(movie->impl->sound, std::clamp(p, -10000, 10000));
}

}  // namespace plat
