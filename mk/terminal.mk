# make docs-terminal-images: photographs the terminal views in docs/terminal.md
# (a real xterm on a private Xvfb).
.PHONY: docs-terminal-images

docs-terminal-images: build
	@$(ENSURE) docs-terminal
	tools/terminal-screenshots build/run/outward docs
