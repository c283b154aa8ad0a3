// The video encoders, x264 for H.264 and libvpx for VP9, used directly so
// that each frame can say which 16 x 16 blocks did not change: the encoder
// then skips those without looking at them, which on the intro's mostly
// still frames is most of its work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/record/video/yuv.h"

namespace outward::host {

// The display's rate as a fraction, to 0.1 ppm of 25,175,000 / (800 x 449) Hz.
constexpr int RATE_FRAMES = 70086, RATE_SECONDS = 1000;

// One encoded frame; the times count frames from the first.
struct EncodedFrame {
  const std::uint8_t* data;
  std::size_t size;
  std::int64_t pts, dts;
  bool key;
};

class VideoEncoder {
 public:
  using Output = std::function<bool(const EncodedFrame&)>;
  virtual ~VideoEncoder() = default;
  // 2 where the encoder takes its chroma interleaved (NV12), 1 for planes (I420).
  virtual int chroma_step() const = 0;
  // The codec's set-up that the container keeps (H.264's parameter sets), or nothing.
  virtual const std::vector<std::uint8_t>& header() const = 0;
  // Encodes frame pts; touched has one byte per block, non-zero where the
  // frame may differ from the one before. What comes out goes to out.
  virtual bool encode(const YuvPlanes& frame, const std::vector<std::uint8_t>& touched,
                      std::int64_t pts, const Output& out, std::string& error) = 0;
  // Drains what is still inside.
  virtual bool finish(const Output& out, std::string& error) = 0;
};

// Null with error set if the encoder cannot be set up.
std::unique_ptr<VideoEncoder> make_h264_encoder(int width, int height, std::string& error);
std::unique_ptr<VideoEncoder> make_vp9_encoder(int width, int height, std::string& error);

// The encoders' threads: the machine's cores, up to a count beyond which
// neither gets faster on these frames but each costs frame buffers.
int encoder_threads(int most);

}  // namespace outward::host
