# A thin front for CMake. PRESET is release, asan or tsan; each builds under build/<preset>/.
PRESET ?= release
PREFIX ?= /usr/local
SECONDS ?= 600

.PHONY: library install demo test bench fuzz tidy format packages configure clean

library: configure
	cmake --build --preset $(PRESET) --target zarn

install: library
	cmake --install build/$(PRESET) --prefix $(PREFIX)

demo: configure
	cmake --build --preset $(PRESET) --target zarn_host zarn_demo
	@examples/demo/run build/$(PRESET)

# As many tests at once as there are processors, and as the memory free now can hold: the test
# presets read what tools/test-memory writes.
test: configure
	cmake --build --preset $(PRESET)
	tools/test-memory $(PRESET) >build/$(PRESET)/memory.json
	ctest --preset $(PRESET) --parallel $$(nproc)

bench: configure
	cmake --build --preset $(PRESET) --target benchmarks
	@printf '| what | measured | goal |\n|---|---|---|\n'
	@for program in build/$(PRESET)/bench/*/bench_*; do \
	    "$$program" >build/$(PRESET)/bench.log && grep '^| ' build/$(PRESET)/bench.log || exit; \
	done

fuzz: packages
	tools/fuzz $(SECONDS)

tidy: packages
	tools/tidy

format: packages
	tools/format

packages:
	@tools/install-packages

configure: packages
	cmake --preset $(PRESET) --log-level=WARNING

clean:
	rm -rf build
