#include <cstdint>
#include <cstdlib>
#include <cstring>

// x264.h needs the fixed-width integers declared before it.
// clang-format off
#include <x264.h>
// clang-format on

#include "platform/host/record/video/encoder.h"

namespace outward::host {

namespace {

// Seven keep a whole-intro recording at 1600 x 1200 under 100 MB (92 MiB
// with small pages; each thread costs about 7 MiB); twelve were about 25 %
// faster at 128 MiB.
constexpr int H264_THREADS = 7;

class H264Encoder : public VideoEncoder {
 public:
  ~H264Encoder() override {
    if (encoder_ != nullptr) x264_encoder_close(encoder_);
  }

  bool open(int width, int height, std::string& error) {
    x264_param_t p;
    // The fastest preset: on these frames the others spend their time on
    // analysis that finds nothing better than the skips the painter names.
    if (x264_param_default_preset(&p, "ultrafast", nullptr) < 0) {
      error = "x264 has no ultrafast preset";
      return false;
    }
    p.i_log_level = X264_LOG_NONE;
    p.i_width = width;
    p.i_height = height;
    p.i_csp = X264_CSP_NV12;
    p.i_fps_num = RATE_FRAMES;
    p.i_fps_den = RATE_SECONDS;
    p.i_timebase_num = RATE_SECONDS;
    p.i_timebase_den = RATE_FRAMES;
    p.b_vfr_input = 0;
    threads(p);
    // Single grey stars are a few pixels: a constant quantiser high enough to
    // keep them, which also spares x264 the look-ahead that constant quality needs.
    p.rc.i_rc_method = X264_RC_CQP;
    p.rc.i_qp_constant = 16;
    p.rc.i_lookahead = 0;
    p.i_sync_lookahead = 0;
    p.i_bframe = 0;
    p.i_frame_reference = 1;
    p.analyse.b_mb_info = 1;
    p.vui.b_fullrange = 0;
    p.vui.i_colorprim = 1;  // BT.709
    p.vui.i_colmatrix = 1;
    p.vui.i_transfer = 13;  // sRGB: a player that manages colour shows the pixels unchanged
    // The parameter sets go into the container's header, not before each key frame.
    p.b_repeat_headers = 0;
    p.b_annexb = 1;
    encoder_ = x264_encoder_open(&p);
    if (encoder_ == nullptr) {
      error = "x264 refused the settings";
      return false;
    }
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(encoder_, &nals, &count) < 0) {
      error = "x264 gave no parameter sets";
      return false;
    }
    for (int i = 0; i < count; ++i) {
      if (nals[i].i_type == NAL_SEI) continue;  // x264's own settings, for nobody
      header_.insert(header_.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    }
    return true;
  }

  int chroma_step() const override { return 2; }
  const std::vector<std::uint8_t>& header() const override { return header_; }

  bool encode(const YuvPlanes& frame, const std::vector<std::uint8_t>& touched, std::int64_t pts,
              const Output& out, std::string& error) override {
    x264_picture_t picture;
    x264_picture_init(&picture);
    picture.img.i_csp = X264_CSP_NV12;
    picture.img.i_plane = 2;
    picture.img.plane[0] = frame.y;
    picture.img.i_stride[0] = frame.y_stride;
    picture.img.plane[1] = frame.u;
    picture.img.i_stride[1] = frame.chroma_stride;
    picture.i_pts = pts;
    // x264 keeps the block flags until the frame is through, then frees them.
    auto* info = static_cast<std::uint8_t*>(std::malloc(touched.size()));
    if (info == nullptr) {
      error = "out of memory";
      return false;
    }
    for (std::size_t i = 0; i < touched.size(); ++i) {
      info[i] = touched[i] != 0 ? 0 : X264_MBINFO_CONSTANT;
    }
    picture.prop.mb_info = info;
    picture.prop.mb_info_free = std::free;
    return put(&picture, out, error);
  }

  bool finish(const Output& out, std::string& error) override {
    while (x264_encoder_delayed_frames(encoder_) > 0) {
      if (!put(nullptr, out, error)) return false;
    }
    return true;
  }

 private:
  // Threads on separate frames measured faster here than threads on slices
  // of one frame (7 sliced threads: 1.7 s against 0.9 s for the intro).
  static void threads(x264_param_t& p) {
    p.i_threads = encoder_threads(H264_THREADS);
    p.b_sliced_threads = 0;
  }

  bool put(x264_picture_t* picture, const Output& out, std::string& error) {
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_picture_t made;
    const int size = x264_encoder_encode(encoder_, &nals, &count, picture, &made);
    if (size < 0) {
      error = "x264 failed";
      return false;
    }
    if (size == 0) return true;
    // The units of a frame lie one after the other from the first.
    return out(EncodedFrame{nals[0].p_payload, static_cast<std::size_t>(size), made.i_pts,
                            made.i_dts, made.b_keyframe != 0});
  }

  x264_t* encoder_ = nullptr;
  std::vector<std::uint8_t> header_;
};

}  // namespace

std::unique_ptr<VideoEncoder> make_h264_encoder(int width, int height, std::string& error) {
  auto encoder = std::make_unique<H264Encoder>();
  if (!encoder->open(width, height, error)) return nullptr;
  return encoder;
}

}  // namespace outward::host
