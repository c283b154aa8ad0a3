#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include "platform/host/record/video/encoder.h"
#include "platform/host/record/video/zero_pages.h"

namespace outward::host {

namespace {

// One: on these frames libvpx's threads bought no wall time (whole intro at
// 1600 x 1200: 5.2 s with one thread, 5.0 to 7.8 s with two to eight) and
// cost CPU and about 40 MB of buffers for rows and tiles.
constexpr int VP9_THREADS = 1;

class Vp9Encoder : public VideoEncoder {
 public:
  ~Vp9Encoder() override {
    if (open_) vpx_codec_destroy(&codec_);
  }

  bool open(int width, int height, std::string& error) {
    vpx_codec_enc_cfg_t c;
    if (vpx_codec_enc_config_default(vpx_codec_vp9_cx(), &c, 0) != VPX_CODEC_OK) {
      error = "libvpx has no VP9 encoder";
      return false;
    }
    c.g_w = static_cast<unsigned>(width);
    c.g_h = static_cast<unsigned>(height);
    c.g_timebase = vpx_rational{RATE_SECONDS, RATE_FRAMES};
    c.g_threads = static_cast<unsigned>(encoder_threads(VP9_THREADS));
    // Each frame out as it goes in: no frames held back to look ahead.
    c.g_lag_in_frames = 0;
    // Constant quality; a key frame as often as x264 makes one.
    c.rc_end_usage = VPX_Q;
    c.rc_min_quantizer = 0;
    c.rc_max_quantizer = 63;
    c.kf_max_dist = 250;
    const std::vector<AddressRange> before = anonymous_mappings();
    if (vpx_codec_enc_init(&codec_, vpx_codec_vp9_cx(), &c, 0) != VPX_CODEC_OK) {
      error = std::string("libvpx refused the settings: ") + vpx_codec_error(&codec_);
      return false;
    }
    open_ = true;
    // Most of what libvpx cleared, its token buffer foremost, is not written
    // before the frames need it, and most is never written.
    release_zero_pages(before);
    width_ = c.g_w;
    height_ = c.g_h;
    blocks_x_ = (width + BLOCK - 1) / BLOCK;
    blocks_y_ = (height + BLOCK - 1) / BLOCK;
    // The fastest real-time speed; tuned for screen content, which finds the
    // still picture in a third of the bytes at the same fidelity. With one
    // thread, one tile: columns would only cost bytes.
    const bool set = control(VP8E_SET_CPUUSED, 9) && control(VP8E_SET_CQ_LEVEL, 24) &&
                     control(VP9E_SET_TUNE_CONTENT, VP9E_CONTENT_SCREEN) &&
                     control(VP9E_SET_ROW_MT, 0) && control(VP9E_SET_TILE_COLUMNS, 0) &&
                     control(VP9E_SET_COLOR_SPACE, VPX_CS_BT_709) &&
                     control(VP9E_SET_COLOR_RANGE, VPX_CR_STUDIO_RANGE);
    if (!set) {
      error = std::string("libvpx refused the settings: ") + vpx_codec_error(&codec_);
      return false;
    }
    return true;
  }

  int chroma_step() const override { return 1; }
  const std::vector<std::uint8_t>& header() const override { return header_; }

  bool encode(const YuvPlanes& frame, const std::vector<std::uint8_t>& touched, std::int64_t pts,
              const Output& out, std::string& error) override {
    vpx_image_t image;
    vpx_img_wrap(&image, VPX_IMG_FMT_I420, width_, height_, 1, frame.y);
    image.planes[VPX_PLANE_Y] = frame.y;
    image.planes[VPX_PLANE_U] = frame.u;
    image.planes[VPX_PLANE_V] = frame.v;
    image.stride[VPX_PLANE_Y] = frame.y_stride;
    image.stride[VPX_PLANE_U] = image.stride[VPX_PLANE_V] = frame.chroma_stride;
    // Blocks left inactive are coded as unchanged from the last frame.
    active_.resize(touched.size());
    for (std::size_t i = 0; i < touched.size(); ++i) active_[i] = touched[i] != 0;
    vpx_active_map_t map{active_.data(), static_cast<unsigned>(blocks_y_),
                         static_cast<unsigned>(blocks_x_)};
    if (!control(VP8E_SET_ACTIVEMAP, &map)) return fail(error);
    if (vpx_codec_encode(&codec_, &image, pts, 1, 0, VPX_DL_REALTIME) != VPX_CODEC_OK) {
      return fail(error);
    }
    return drain(out);
  }

  bool finish(const Output& out, std::string& error) override {
    for (;;) {
      if (vpx_codec_encode(&codec_, nullptr, 0, 1, 0, VPX_DL_REALTIME) != VPX_CODEC_OK) {
        return fail(error);
      }
      bool any = false;
      if (!drain(out, &any)) return false;
      if (!any) return true;
    }
  }

 private:
  template <typename T>
  bool control(int id, T value) {
    return vpx_codec_control_(&codec_, id, value) == VPX_CODEC_OK;
  }

  bool fail(std::string& error) {
    error = std::string("libvpx failed: ") + vpx_codec_error(&codec_);
    return false;
  }

  bool drain(const Output& out, bool* any = nullptr) {
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* p = vpx_codec_get_cx_data(&codec_, &iter)) {
      if (p->kind != VPX_CODEC_CX_FRAME_PKT) continue;
      if (any != nullptr) *any = true;
      const auto pts = static_cast<std::int64_t>(p->data.frame.pts);
      if (!out(EncodedFrame{static_cast<const std::uint8_t*>(p->data.frame.buf), p->data.frame.sz,
                            pts, pts, (p->data.frame.flags & VPX_FRAME_IS_KEY) != 0})) {
        return false;
      }
    }
    return true;
  }

  vpx_codec_ctx_t codec_{};
  bool open_ = false;
  unsigned width_ = 0, height_ = 0;
  int blocks_x_ = 0, blocks_y_ = 0;
  std::vector<std::uint8_t> active_;
  std::vector<std::uint8_t> header_;
};

}  // namespace

std::unique_ptr<VideoEncoder> make_vp9_encoder(int width, int height, std::string& error) {
  auto encoder = std::make_unique<Vp9Encoder>();
  if (!encoder->open(width, height, error)) return nullptr;
  return encoder;
}

}  // namespace outward::host
