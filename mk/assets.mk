# make assets: reruns the title generator into assets/ (title.raw, title.pal).
# make docs-images: renders docs/title.png and docs/credits.png from the intro.

.PHONY: assets docs-images

assets:
	@$(ENSURE) $(RUN_GROUPS) assets
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target outward_title_generator
	./build/default/outward_title_generator assets

docs-images:
	@$(ENSURE) $(RUN_GROUPS)
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target outward_docs_images
	./build/default/outward_docs_images docs
