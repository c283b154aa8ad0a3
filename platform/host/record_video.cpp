#include "platform/host/record_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <pthread.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/host/output_file.h"
#include "platform/host/record_png.h"
#include "platform/host/record_yuv.h"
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
    return AVERROR(errno != 0 ? errno : EIO);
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

  // Every thread made while opening (the encoder's own, and ours) leaves the
  // break and termination signals to the main thread, which acts on them.
  bool open(const std::string& path, const char* format, std::string& error) {
    sigset_t old;
    block_ending_signals(old);
    const bool opened = open_blocked(path, format, error);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return opened;
  }

  bool open_blocked(const std::string& path, const char* format, std::string& error) {
    // Failures come back as one line of ours; the libraries' own chatter stays out.
    av_log_set_level(AV_LOG_QUIET);
    const bool vp9 = std::strcmp(format, "webm") == 0;
    const AVCodec* codec = avcodec_find_encoder_by_name(vp9 ? "libvpx-vp9" : "libx264");
    if (codec == nullptr) codec = avcodec_find_encoder(vp9 ? AV_CODEC_ID_VP9 : AV_CODEC_ID_H264);
    if (codec == nullptr) {
      error = std::string("this FFmpeg has no ") + (vp9 ? "VP9" : "H.264") +
              " encoder; record a .gif or PNG frames instead";
      return false;
    }
    if (!file_.open(path, error)) return false;
    auto fail = [&](const std::string& what, int code) {
      error = file_.write_errno() != 0 ? cause_of(file_.write_errno())
                                       : what + (code != 0 ? ": " + av_message(code) : "");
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
    io_->seekable = file_.seekable() ? AVIO_SEEKABLE_NORMAL : 0;

    encoder_ = avcodec_alloc_context3(codec);
    if (encoder_ == nullptr) return fail("out of memory", 0);
    encoder_->width = size_.width;
    encoder_->height = size_.height;
    encoder_->time_base = FRAME_DURATION;
    encoder_->framerate = FRAME_RATE;
    // x264 keeps its chroma interleaved: NV12 is copied in without rearranging.
    encoder_->pix_fmt =
        std::strcmp(codec->name, "libx264") == 0 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    encoder_->color_range = AVCOL_RANGE_MPEG;
    encoder_->colorspace = AVCOL_SPC_BT709;
    encoder_->color_primaries = AVCOL_PRI_BT709;
    // The pixels are sRGB: a player that manages colour shows them unchanged.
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
      // A constant quantiser spares x264 the look-ahead analysis that constant
      // quality needs, which is most of its work on these mostly still frames.
      av_dict_set(&settings, "qp", "16", 0);
      av_dict_set(&settings, "preset", "ultrafast", 0);
    }
    code = avcodec_open2(encoder_, codec, &settings);  // the encoder's threads start here
    av_dict_free(&settings);
    if (code < 0) return fail("cannot start the encoder", code);

    stream_ = avformat_new_stream(format_, nullptr);
    if (stream_ == nullptr) return fail("out of memory", 0);
    stream_->time_base = FRAME_DURATION;
    stream_->avg_frame_rate = FRAME_RATE;
    stream_->r_frame_rate = FRAME_RATE;
    code = avcodec_parameters_from_context(stream_->codecpar, encoder_);
    if (code < 0) return fail("cannot set up the stream", code);
    // An MP4 that cannot seek back to its index (a pipe) goes in fragments.
    AVDictionary* muxing = nullptr;
    if (!file_.seekable() && std::strcmp(format, "mp4") == 0) {
      av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov", 0);
    }
    code = avformat_write_header(format_, &muxing);
    av_dict_free(&muxing);
    if (code < 0) return fail("cannot write the header", code);

    packet_ = av_packet_alloc();
    if (packet_ == nullptr) return fail("out of memory", 0);
    for (AVFrame*& f : frames_) {
      f = av_frame_alloc();
      if (f == nullptr) return fail("out of memory", 0);
      f->format = encoder_->pix_fmt;
      f->width = size_.width;
      f->height = size_.height;
      f->color_range = AVCOL_RANGE_MPEG;
      f->colorspace = AVCOL_SPC_BT709;
      code = av_frame_get_buffer(f, 0);
      if (code < 0) return fail("out of memory", code);
    }
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      painters_[i] = std::make_unique<YuvPainter>(size_);
      free_.push_back(i);
    }
    thread_ = std::thread([this] { encode_frames(); });
    path_ = path;
    return true;
  }

  void frame(const vga::Machine& m) override {
    if (!started_) {
      first_ = m.display.frame;
      started_ = true;
    }
    std::size_t i = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return failed_ || !free_.empty(); });
      if (failed_) return;
      i = free_.front();
      free_.pop_front();
    }
    // Each frame buffer has its painter, which brings it up to date from what
    // it showed when it last went through the encoder.
    AVFrame* f = frames_[i];
    const bool nv12 = f->format == AV_PIX_FMT_NV12;
    painters_[i]->paint(m.display, font_,
                        YuvPlanes{f->data[0], f->data[1], nv12 ? f->data[1] + 1 : f->data[2],
                                  f->linesize[0], f->linesize[1], nv12 ? 2 : 1});
    f->pts = static_cast<std::int64_t>(m.display.frame - first_);
    hand_over(i);
  }

  bool finish(std::string& error) override {
    stop_thread();
    if (error_.empty()) {
      const int code = av_write_trailer(format_);
      if (code < 0) stop("cannot finish the file", code);
    }
    if (error_.empty()) {
      avio_flush(io_);
      if (io_->error < 0) stop("cannot write", io_->error);
    }
    release();
    // A failed write's own cause, not the muxer's account of it.
    if (file_.write_errno() != 0) error_ = cause_of(file_.write_errno());
    if (error_.empty() && file_.commit(error_)) return true;
    file_.discard();
    error = "--record " + path_ + ": " + error_;
    return false;
  }

 private:
  void stop(const char* what, int code) { error_ = std::string(what) + ": " + av_message(code); }

  void hand_over(std::size_t frame) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(frame);
    }
    changed_.notify_all();
  }

  // END after the last frame: the encoder is drained and the thread ends.
  void stop_thread() {
    if (!thread_.joinable()) return;
    hand_over(END);
    thread_.join();
  }

  // The encoding thread: x264 does much of its work in the caller, so the
  // next frame is painted meanwhile. It alone touches the encoder and the
  // muxer until it is joined.
  void encode_frames() {
    for (;;) {
      std::size_t frame = END;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty(); });
        frame = queue_.front();
        queue_.pop_front();
      }
      // The encoder copies each frame in, so the buffer is free again after.
      if (error_.empty()) encode(frame == END ? nullptr : frames_[frame]);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (frame != END) free_.push_back(frame);
        failed_ = !error_.empty();
      }
      changed_.notify_all();
      if (frame == END) return;
    }
  }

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
    stop_thread();
    for (AVFrame*& f : frames_) av_frame_free(&f);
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
  // Frames in turn: one painted while the others go through the encoder.
  static constexpr std::size_t FRAMES = 3, END = FRAMES;
  std::array<AVFrame*, FRAMES> frames_{};
  std::array<std::unique_ptr<YuvPainter>, FRAMES> painters_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::size_t> queue_, free_;  // frames to encode, and free to paint
  bool failed_ = false;
  AVPacket* packet_ = nullptr;
  bool started_ = false;
  std::uint64_t first_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> make_ffmpeg_recorder(const std::string& path, const char* format,
                                                const PictureSize& size, const vga::Font* font,
                                                std::string& error) {
  auto recorder = std::make_unique<VideoRecorder>(size, font);
  if (!recorder->open(path, format, error)) return nullptr;
  return recorder;
}

}  // namespace outward::host

// The entry the program looks up when it loads this file as its video module.
extern "C" outward::host::VideoRecorderMaker outward_video_recorder_maker() {
  return &outward::host::make_ffmpeg_recorder;
}
