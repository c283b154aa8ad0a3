# The terminal presenter: libsixel for exact pixels, terminfo (ncurses) for the
# terminal's colours, tmux for its tests.
RUN_PACKAGES += libsixel-dev libncurses-dev
TEST_PACKAGES += tmux
