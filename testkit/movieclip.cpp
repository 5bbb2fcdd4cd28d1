/*
 * Encodes a short paletted AVI, with an optional mono square-wave track, through libavcodec and
 * libavformat. WriteMovieClip sets up container, streams and encoders, then sends one picture and
 * one block of sound per frame, so both tracks grow side by side. Writer owns the library objects,
 * and its Drain carries finished packets from an encoder to the container. The order matters:
 * encoders are opened before their parameters are copied to the streams, the header precedes any
 * packet, and the encoders are flushed before the trailer.
 */
#include "testkit/movieclip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <filesystem>

namespace testkit {
namespace {

// The pointers start null, which the free functions accept, so an early return from WriteMovieClip
// releases just what exists by then.
struct Writer {
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  bool opened = false;

  ~Writer() {
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (out) {
      // The file must be closed while out still exists, since pb is a field of it.
      if (opened) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  // Takes packets until the encoder has none to give, which is the normal end and returns true.
  bool Drain(AVCodecContext* enc, AVStream* stream, const uint32_t* palette) {
    while (avcodec_receive_packet(enc, packet) == 0) {
      if (palette) {
        uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
        if (!side) return false;
        std::memcpy(side, palette, AVPALETTE_SIZE);
      }
      // Writing the header may change the stream's time base, so timestamps in encoder units are
      // converted here.
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
    return true;
  }
};

}  // namespace

bool WriteMovieClip(const std::string& path, const ClipLayout& layout) {
  std::error_code ec;
  // An error is ignored here; a folder that is really missing makes avio_open fail below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  Writer w;
  if (avformat_alloc_output_context2(&w.out, nullptr, "avi", path.c_str()) < 0) return false;
  const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
  w.video = vc ? avcodec_alloc_context3(vc) : nullptr;
  w.videoStream = avformat_new_stream(w.out, nullptr);
  if (!w.video || !w.videoStream) return false;
  w.video->width = layout.width;
  w.video->height = layout.height;
  w.video->pix_fmt = AV_PIX_FMT_PAL8;
  w.video->time_base = AVRational{1, layout.fps};
  w.videoStream->time_base = w.video->time_base;
  if (avcodec_open2(w.video, vc, nullptr) < 0) return false;
  avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
  // 22050 / 10 gives 2205 samples; a remainder is dropped, so 22050 / 4 gives 5512. fps must not
  // be zero.
  const int samplesPerFrame = layout.soundRate / layout.fps;
  if (layout.sound) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    w.audio = ac ? avcodec_alloc_context3(ac) : nullptr;
    w.audioStream = avformat_new_stream(w.out, nullptr);
    if (!w.audio || !w.audioStream) return false;
    w.audio->sample_rate = layout.soundRate;
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&w.audio->ch_layout, 1);
    w.audio->time_base = AVRational{1, layout.soundRate};
    w.audioStream->time_base = w.audio->time_base;
    if (avcodec_open2(w.audio, ac, nullptr) < 0) return false;
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
  }
  if (avio_open(&w.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  w.opened = true;
  if (avformat_write_header(w.out, nullptr) < 0) return false;
  w.picture = av_frame_alloc();
  w.sound = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (!w.picture || !w.sound || !w.packet) return false;
  w.picture->format = AV_PIX_FMT_PAL8;
  w.picture->width = layout.width;
  w.picture->height = layout.height;
  if (av_frame_get_buffer(w.picture, 0) < 0) return false;
  for (int f = 0; f < layout.frames; ++f) {
    // The encoder may still hold the last picture's buffer; this then swaps in a copy, so the data
    // pointers are read afresh in each round.
    if (av_frame_make_writable(w.picture) < 0) return false;
    for (int y = 0; y < layout.height; ++y)
      for (int x = 0; x < layout.width; ++x)
        w.picture->data[0][y * w.picture->linesize[0] + x] =
            layout.pixel ? layout.pixel(f, x, y) : static_cast<uint8_t>((x + y + f) & 255);
    uint32_t* pal = reinterpret_cast<uint32_t*>(w.picture->data[1]);
    for (int i = 0; i < 256; ++i) {
      uint32_t rgb = layout.colour ? layout.colour(f, i) : (static_cast<uint32_t>(i) * 0x010101u);
      // Entries are 0xAARRGGBB with alpha forced opaque: grey 16 becomes 0xFF101010.
      pal[i] = 0xFF000000u | (rgb & 0xFFFFFFu);
    }
    w.picture->pts = f;
    if (avcodec_send_frame(w.video, w.picture) < 0 || !w.Drain(w.video, w.videoStream, pal)) return false;
    if (layout.sound) {
      // Unref also clears the format fields, so they are set again before a new buffer is
      // allocated.
      av_frame_unref(w.sound);
      w.sound->format = AV_SAMPLE_FMT_S16;
      w.sound->nb_samples = samplesPerFrame;
      w.sound->sample_rate = layout.soundRate;
      av_channel_layout_default(&w.sound->ch_layout, 1);
      if (av_frame_get_buffer(w.sound, 0) < 0) return false;
      int16_t* s = reinterpret_cast<int16_t*>(w.sound->data[0]);
      // The level flips every 25 samples, starting low: 0 to 24 are negative, 25 to 49 positive.
      // At 22050 Hz that is 441 Hz, and the phase restarts with each frame.
      for (int i = 0; i < samplesPerFrame; ++i)
        s[i] = static_cast<int16_t>((i / 25) % 2 ? layout.soundLevel : -layout.soundLevel);
      w.sound->pts = static_cast<int64_t>(f) * samplesPerFrame;
      if (avcodec_send_frame(w.audio, w.sound) < 0 || !w.Drain(w.audio, w.audioStream, nullptr)) return false;
    }
  }
  // A null frame tells the encoder that input has ended, so Drain can collect what is left.
  avcodec_send_frame(w.video, nullptr);
  if (!w.Drain(w.video, w.videoStream, nullptr)) return false;
  if (layout.sound) {
    avcodec_send_frame(w.audio, nullptr);
    if (!w.Drain(w.audio, w.audioStream, nullptr)) return false;
  }
  return av_write_trailer(w.out) >= 0;
}

}  // namespace testkit
