# make dos: builds OUTWARD.COM (build/default/dos/OUTWARD.COM, with STARTEST.COM
# and KEYWAIT.COM).
# make dos-run: plays it in DOSBox (tools/dosbox-run).

.PHONY: dos dos-run

dos:
	@$(ENSURE) $(RUN_GROUPS) dos
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target outward_com outward_startest outward_keywait
	@ls -l build/default/dos/OUTWARD.COM

dos-run: dos
	@$(ENSURE) dos-test
	tools/dosbox-run build/default/dos/OUTWARD.COM
