#include "platform/host/record_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstring>

#include "platform/host/output_file.h"
#include "platform/host/record_png.h"
#include "platform/vga/render.h"

namespace outward::host {

namespace {

constexpr AVRational FRAME_DURATION{1000, 70086};  // 800 x 449 / 25,175,000 s to 0.1 ppm
constexpr AVRational FRAME_RATE{70086, 1000};

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

int write_packet(void* opaque, std::uint8_t* bytes, int count) {
  std::FILE* f = static_cast<std::FILE*>(opaque);
  if (std::fwrite(bytes, 1, static_cast<std::size_t>(count), f) !=
      static_cast<std::size_t>(count)) {
    return AVERROR(EIO);
  }
  return count;
}

std::int64_t seek_file(void* opaque, std::int64_t offset, int whence) {
  std::FILE* f = static_cast<std::FILE*>(opaque);
  if (whence & AVSEEK_SIZE) {
    const off_t here = ftello(f);
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(f);
    fseeko(f, here, SEEK_SET);
    return size;
  }
  if (fseeko(f, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return ftello(f);
}

class VideoRecorder : public FrameSink {
 public:
  VideoRecorder(const PictureSize& size, const vga::Font* font) : size_(size), font_(font) {}

  ~VideoRecorder() override { release(); }

  bool open(const std::string& path, std::string& error) {
    // Failures come back as one line of ours; the libraries' own chatter stays out.
    av_log_set_level(AV_LOG_QUIET);
    const char* format = video_format(path);
    const bool vp9 = std::strcmp(format, "webm") == 0;
    const AVCodec* codec = avcodec_find_encoder_by_name(vp9 ? "libvpx-vp9" : "libx264");
    if (codec == nullptr) codec = avcodec_find_encoder(vp9 ? AV_CODEC_ID_VP9 : AV_CODEC_ID_H264);
    if (codec == nullptr) {
      error = std::string("cannot record ") + path + ": this FFmpeg has no " +
              (vp9 ? "VP9" : "H.264") + " encoder; record a .gif or PNG frames instead";
      return false;
    }
    if (!file_.open(path, error)) return false;
    auto fail = [&](const std::string& what, int code) {
      error = "cannot record " + path + ": " + what + (code != 0 ? ": " + av_message(code) : "");
      release();
      file_.discard();
      return false;
    };
    // The temporary file's name says nothing of the kind: the format is named.
    int code = avformat_alloc_output_context2(&format_, nullptr, format, nullptr);
    if (code < 0) return fail("no muxer", code);
    constexpr int IO_BUFFER = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER));
    io_ = avio_alloc_context(buffer, IO_BUFFER, 1, file_.file(), nullptr, write_packet, seek_file);
    if (io_ == nullptr) {
      av_free(buffer);
      return fail("out of memory", 0);
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    encoder_ = avcodec_alloc_context3(codec);
    if (encoder_ == nullptr) return fail("out of memory", 0);
    encoder_->width = size_.width;
    encoder_->height = size_.height;
    encoder_->time_base = FRAME_DURATION;
    encoder_->framerate = FRAME_RATE;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->color_range = AVCOL_RANGE_MPEG;
    encoder_->colorspace = AVCOL_SPC_BT709;
    encoder_->color_primaries = AVCOL_PRI_BT709;
    encoder_->color_trc = AVCOL_TRC_IEC61966_2_1;
    encoder_->thread_count = 0;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
      encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* settings = nullptr;
    if (vp9) {
      // Constant quality, fast enough to keep up with a real-time run.
      av_dict_set(&settings, "crf", "24", 0);
      av_dict_set(&settings, "b", "0", 0);
      av_dict_set(&settings, "deadline", "realtime", 0);
      av_dict_set(&settings, "cpu-used", "8", 0);
      av_dict_set(&settings, "row-mt", "1", 0);
    } else {
      // Single grey stars are a few pixels: quality high enough to keep them.
      av_dict_set(&settings, "crf", "16", 0);
      av_dict_set(&settings, "preset", "ultrafast", 0);
    }
    code = avcodec_open2(encoder_, codec, &settings);
    av_dict_free(&settings);
    if (code < 0) return fail("cannot start the encoder", code);

    stream_ = avformat_new_stream(format_, nullptr);
    if (stream_ == nullptr) return fail("out of memory", 0);
    stream_->time_base = FRAME_DURATION;
    stream_->avg_frame_rate = FRAME_RATE;
    stream_->r_frame_rate = FRAME_RATE;
    code = avcodec_parameters_from_context(stream_->codecpar, encoder_);
    if (code < 0) return fail("cannot set up the stream", code);
    code = avformat_write_header(format_, nullptr);
    if (code < 0) return fail("cannot write the header", code);

    picture_frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (picture_frame_ == nullptr || packet_ == nullptr) return fail("out of memory", 0);
    picture_frame_->format = AV_PIX_FMT_YUV420P;
    picture_frame_->width = size_.width;
    picture_frame_->height = size_.height;
    picture_frame_->color_range = AVCOL_RANGE_MPEG;
    picture_frame_->colorspace = AVCOL_SPC_BT709;
    code = av_frame_get_buffer(picture_frame_, 0);
    if (code < 0) return fail("out of memory", code);
    scale_ = sws_getContext(size_.width, size_.height, AV_PIX_FMT_BGRA, size_.width, size_.height,
                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scale_ == nullptr) return fail("cannot convert the colours", 0);
    sws_setColorspaceDetails(scale_, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    path_ = path;
    return true;
  }

  void frame(const vga::Machine& m) override {
    if (!error_.empty()) return;
    if (!started_) {
      first_ = m.display.frame;
      started_ = true;
    }
    int code = av_frame_make_writable(picture_frame_);
    if (code < 0) return stop("out of memory", code);
    render_picture(m.display, font_, size_, source_, picture_);
    const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(picture_.pixels.data())};
    const int strides[1] = {size_.width * 4};
    sws_scale(scale_, planes, strides, 0, size_.height, picture_frame_->data,
              picture_frame_->linesize);
    picture_frame_->pts = static_cast<std::int64_t>(m.display.frame - first_);
    encode(picture_frame_);
  }

  bool finish(std::string& error) override {
    if (error_.empty() && started_) encode(nullptr);
    if (error_.empty()) {
      const int code = av_write_trailer(format_);
      if (code < 0) stop("cannot finish the file", code);
    }
    if (error_.empty()) {
      avio_flush(io_);
      if (io_->error < 0) stop("cannot write", io_->error);
    }
    release();
    if (!error_.empty()) {
      file_.discard();
      error = "cannot record " + path_ + ": " + error_;
      return false;
    }
    return file_.commit(error);
  }

 private:
  void stop(const char* what, int code) { error_ = std::string(what) + ": " + av_message(code); }

  void encode(AVFrame* frame) {
    int code = avcodec_send_frame(encoder_, frame);
    if (code < 0) return stop("the encoder failed", code);
    for (;;) {
      code = avcodec_receive_packet(encoder_, packet_);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
      if (code < 0) return stop("the encoder failed", code);
      av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      code = av_interleaved_write_frame(format_, packet_);
      if (code < 0) return stop("cannot write", code);
    }
  }

  void release() {
    sws_freeContext(scale_);
    scale_ = nullptr;
    av_frame_free(&picture_frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&encoder_);
    if (format_ != nullptr) {
      avformat_free_context(format_);
      format_ = nullptr;
    }
    if (io_ != nullptr) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }

  PictureSize size_;
  const vga::Font* font_;
  OutputFile file_;
  std::string path_, error_;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* picture_frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
  bool started_ = false;
  std::uint64_t first_ = 0;
  std::vector<std::uint32_t> source_;
  Picture picture_;
};

}  // namespace

const char* video_format(const std::string& path) {
  if (has_extension(path, ".mp4")) return "mp4";
  if (has_extension(path, ".mkv")) return "matroska";
  if (has_extension(path, ".webm")) return "webm";
  return nullptr;
}

std::unique_ptr<FrameSink> make_video_recorder(const std::string& path, const PictureSize& size,
                                               const vga::Font* font, std::string& error) {
  auto recorder = std::make_unique<VideoRecorder>(size, font);
  if (!recorder->open(path, error)) return nullptr;
  return recorder;
}

}  // namespace outward::host
