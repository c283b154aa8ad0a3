# Recording: giflib, x264, libvpx and FFmpeg's libraries to build; ffprobe for the tests.
RUN_PACKAGES += libgif-dev libavformat-dev libavcodec-dev libavutil-dev libx264-dev libvpx-dev
TEST_PACKAGES += ffmpeg
