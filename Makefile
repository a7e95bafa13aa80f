# A thin front for CMake. PRESET is release, asan or tsan; each builds under build/<preset>/.
PRESET ?= release

.PHONY: library test format packages configure clean

library: configure
	cmake --build --preset $(PRESET) --target zarn

test: configure
	cmake --build --preset $(PRESET)
	ctest --preset $(PRESET) --parallel $$(nproc)

format: packages
	tools/format

packages:
	@tools/install-packages

configure: packages
	cmake --preset $(PRESET) --log-level=WARNING

clean:
	rm -rf build
