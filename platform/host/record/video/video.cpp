#include "platform/host/record/video.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/host/files/output_file.h"
#include "platform/host/record/video/encoder.h"
#include "platform/host/record/video/yuv.h"
#include "platform/vga/render.h"

namespace outward::host {

namespace {

constexpr AVRational FRAME_DURATION{RATE_SECONDS, RATE_FRAMES};
constexpr AVRational FRAME_RATE{RATE_FRAMES, RATE_SECONDS};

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

// x264 asks for huge pages for its buffers, so that a 2 MiB page is resident
// whole however little of it is used: at 1600 x 1200 on 6 frame threads,
// 99 MiB against 85 MiB with the process's huge pages off, at the same speed.
// Off while a video is recorded, as it was after.
class HugePagesOff {
 public:
  HugePagesOff() : was_(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0)) {
    if (was_ == 0) prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  }
  ~HugePagesOff() {
    if (was_ == 0) prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
  }
  HugePagesOff(const HugePagesOff&) = delete;
  HugePagesOff& operator=(const HugePagesOff&) = delete;

 private:
  int was_;
};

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
    if (!file_.open(path, error)) return false;
    Failure failure;
    if (!open_muxer(format, failure) || !start_encoder(vp9, failure) || !add_stream(vp9, failure) ||
        !write_header(format, failure) || !start_encoding(failure)) {
      error = file_.write_errno() != 0
                  ? cause_of(file_.write_errno())
                  : failure.what + (failure.code != 0 ? ": " + av_message(failure.code) : "");
      release();
      file_.discard();
      return false;
    }
    path_ = path;
    skip_still_ = std::strcmp(format, "mp4") == 0;
    return true;
  }

  // The display is copied for the encoding thread, which paints and encodes it.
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
    displays_[i] = m.display;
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
  // What failed while opening, and the library's code for it (0: none).
  struct Failure {
    std::string what;
    int code = 0;
  };
  static bool failed(Failure& failure, const std::string& what, int code = 0) {
    failure = {what, code};
    return false;
  }

  // The muxer, writing through our file. The temporary file's name says
  // nothing of the kind: the format is named.
  bool open_muxer(const char* format, Failure& failure) {
    const int code = avformat_alloc_output_context2(&format_, nullptr, format, nullptr);
    if (code < 0) return failed(failure, "no muxer", code);
    constexpr int IO_BUFFER = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER));
    io_ = avio_alloc_context(buffer, IO_BUFFER, 1, file_.file(), nullptr, write_packet, seek_file);
    if (io_ == nullptr) {
      av_free(buffer);
      return failed(failure, "out of memory");
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    io_->seekable = file_.seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    return true;
  }

  bool start_encoder(bool vp9, Failure& failure) {
    std::string why;
    encoder_ = vp9 ? make_vp9_encoder(size_.width, size_.height, why)
                   : make_h264_encoder(size_.width, size_.height, why);
    if (encoder_ == nullptr) return failed(failure, "cannot start the encoder: " + why);
    return true;
  }

  // The one video stream: its rate, size, colours and the encoder's header.
  bool add_stream(bool vp9, Failure& failure) {
    stream_ = avformat_new_stream(format_, nullptr);
    if (stream_ == nullptr) return failed(failure, "out of memory");
    stream_->time_base = FRAME_DURATION;
    stream_->avg_frame_rate = FRAME_RATE;
    stream_->r_frame_rate = FRAME_RATE;
    AVCodecParameters* c = stream_->codecpar;
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->codec_id = vp9 ? AV_CODEC_ID_VP9 : AV_CODEC_ID_H264;
    c->width = size_.width;
    c->height = size_.height;
    c->format = AV_PIX_FMT_YUV420P;
    c->color_range = AVCOL_RANGE_MPEG;
    c->color_space = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    // The pixels are sRGB: a player that manages colour shows them unchanged.
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
    const std::vector<std::uint8_t>& header = encoder_->header();
    if (!header.empty()) {
      c->extradata =
          static_cast<std::uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (c->extradata == nullptr) return failed(failure, "out of memory");
      std::memcpy(c->extradata, header.data(), header.size());
      c->extradata_size = static_cast<int>(header.size());
    }
    return true;
  }

  bool write_header(const char* format, Failure& failure) {
    // An MP4 that cannot seek back to its index (a pipe) goes in fragments.
    AVDictionary* muxing = nullptr;
    if (!file_.seekable() && std::strcmp(format, "mp4") == 0) {
      av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov", 0);
    }
    const int code = avformat_write_header(format_, &muxing);
    av_dict_free(&muxing);
    if (code < 0) return failed(failure, "cannot write the header", code);
    return true;
  }

  // The packet, the picture the encoders copy in, and the encoding thread.
  bool start_encoding(Failure& failure) {
    packet_ = av_packet_alloc();
    if (packet_ == nullptr) return failed(failure, "out of memory");
    // One picture, brought up to date frame by frame: the encoders copy it in.
    const std::size_t luma = static_cast<std::size_t>(size_.width * size_.height);
    picture_.assign(luma + luma / 2, 0);
    const int step = encoder_->chroma_step();
    std::uint8_t* u = picture_.data() + luma;
    planes_ = YuvPlanes{picture_.data(),        u,   step == 2 ? u + 1 : u + luma / 4, size_.width,
                        size_.width / 2 * step, step};
    for (std::size_t i = 0; i < SLOTS; ++i) free_.push_back(i);
    thread_ = std::thread([this] { encode_frames(); });
    return true;
  }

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

  // The encoding thread: it alone touches the painter, the encoder and the
  // muxer until it is joined. A display's slot is free again once painted.
  void encode_frames() {
    for (;;) {
      std::size_t slot = END;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty(); });
        slot = queue_.front();
        queue_.pop_front();
      }
      std::int64_t pts = 0;
      bool same = false;
      if (slot != END && error_.empty()) {
        const vga::Display& d = displays_[slot];
        painter_.paint(d, font_, planes_);
        pts = static_cast<std::int64_t>(d.frame - first_);
        same = skip_still_ && encoded_ &&
               std::none_of(painter_.touched().begin(), painter_.touched().end(),
                            [](std::uint8_t t) { return t != 0; });
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (slot != END) free_.push_back(slot);
      }
      changed_.notify_all();
      if (error_.empty()) {
        if (slot == END) {
          // The last of a still run is encoded, so that the file lasts to its end.
          if (unsent_ >= 0) encode(&unsent_);
          if (error_.empty()) encode(nullptr);
        } else if (same) {
          unsent_ = pts;
        } else {
          unsent_ = -1;
          encode(&pts);
          encoded_ = true;
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = !error_.empty();
      }
      changed_.notify_all();
      if (slot == END) return;
    }
  }

  // The frame painted at pts, or with none the end: what the encoder holds comes out.
  void encode(const std::int64_t* pts) {
    std::string why;
    const VideoEncoder::Output out = [&](const EncodedFrame& f) { return write(f); };
    const bool done = pts != nullptr ? encoder_->encode(planes_, painter_.touched(), *pts, out, why)
                                     : encoder_->finish(out, why);
    if (!done && error_.empty()) error_ = "the encoder failed: " + why;
  }

  bool write(const EncodedFrame& f) {
    packet_->data = const_cast<std::uint8_t*>(f.data);
    packet_->size = static_cast<int>(f.size);
    packet_->pts = f.pts;
    packet_->dts = f.dts;
    packet_->duration = 1;
    packet_->flags = f.key ? AV_PKT_FLAG_KEY : 0;
    packet_->stream_index = stream_->index;
    av_packet_rescale_ts(packet_, FRAME_DURATION, stream_->time_base);
    const int code = av_write_frame(format_, packet_);
    if (code < 0) stop("cannot write", code);
    return code >= 0;
  }

  void release() {
    stop_thread();
    encoder_.reset();
    av_packet_free(&packet_);
    if (format_ != nullptr) {
      avformat_free_context(format_);
      format_ = nullptr;
    }
    if (io_ != nullptr) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }

  HugePagesOff small_pages_;  // first made, last undone
  PictureSize size_;
  const vga::Font* font_;
  OutputFile file_;
  std::string path_, error_;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  std::unique_ptr<VideoEncoder> encoder_;
  AVStream* stream_ = nullptr;
  YuvPainter painter_{size_};
  std::vector<std::uint8_t> picture_;
  YuvPlanes planes_{};
  // Displays in turn: one copied in while another is painted.
  static constexpr std::size_t SLOTS = 3, END = SLOTS;
  std::array<vga::Display, SLOTS> displays_{};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::size_t> queue_, free_;  // displays to encode, and free to fill
  bool failed_ = false;
  AVPacket* packet_ = nullptr;
  bool started_ = false;
  std::uint64_t first_ = 0;
  // In an MP4, a frame the same as the one before is not encoded: the one
  // before shows until the next one's time, and one decoded at the display's
  // rate comes out once per display frame. Matroska rounds times to
  // milliseconds, which a decoder filling in frames at that rate makes a few
  // too many of, so there every frame is encoded.
  bool skip_still_ = false, encoded_ = false;
  // The last of a run of frames not encoded, which ends the file if the run does (-1: none).
  std::int64_t unsent_ = -1;
};

}  // namespace

int encoder_threads(int most) {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, most);
}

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
