# Recording: giflib and FFmpeg's libraries to build; ffprobe for the tests.
RUN_PACKAGES += libgif-dev libavformat-dev libavcodec-dev libavutil-dev
TEST_PACKAGES += ffmpeg
