# The terminal presenter: libsixel for exact pixels, tmux for its tests.
RUN_PACKAGES += libsixel-dev
TEST_PACKAGES += tmux
