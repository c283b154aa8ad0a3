# The terminal presenter: libsixel for exact pixels, terminfo (ncurses) for the
# terminal's colours, tmux for its tests.
RUN_PACKAGES += libsixel-dev libncurses-dev
TEST_PACKAGES += tmux

# make docs-terminal-images: photographs the terminal views in docs/terminal.md
# (a real xterm on a private Xvfb).
.PHONY: docs-terminal-images

docs-terminal-images: build
	@$(ENSURE) xterm xvfb xdotool imagemagick fonts-dejavu-core
	tools/terminal-screenshots build/default/outward docs
