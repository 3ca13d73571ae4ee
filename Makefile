# The one front door: make, make test, make demo, make bench.
JOBS ?= $(shell nproc)
BUILD := build
TEST_BUILD := build-test
BENCH_BUILD := build-bench

.PHONY: all test test-whole fuzz demo bench clean

all:
	cmake $(call generator,$(BUILD)) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPLUVO_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# Ninja where it is installed (a build folder keeps the generator it was made with).
NINJA := $(if $(shell command -v ninja 2>/dev/null),-G Ninja)
generator = $(if $(wildcard $(1)/CMakeCache.txt),,$(NINJA))

# Tests run under AddressSanitizer and UndefinedBehaviorSanitizer in their own build folder: the
# test programs whole (tools/test_whole.sh), and ctest the checks that are no test program.
# Line tables are all the debug information a sanitizer's report needs, at a fraction of the cost.
test:
	cmake $(call generator,$(TEST_BUILD)) -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPLUVO_SANITIZE=ON \
		-DPLUVO_TESTS=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) --label-exclude gtest
	tools/test_whole.sh $(TEST_BUILD) $(JOBS)

# The test programs whole only, as make test runs them (many tests to a process, so that what one
# test leaves in the process would trip the next), without ctest's checks of the tools. REPEAT=n
# runs each program's tests n times over in its process.
REPEAT ?= 1
test-whole:
	cmake $(call generator,$(TEST_BUILD)) -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPLUVO_SANITIZE=ON \
		-DPLUVO_TESTS=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1
	cmake --build $(TEST_BUILD) -j $(JOBS)
	tools/test_whole.sh $(TEST_BUILD) $(JOBS) $(REPEAT)

# A bounded, deterministic pass of the mutation fuzzer over the example projects (after make test).
fuzz:
	$(TEST_BUILD)/tests/fuzz/pluvo_fuzz --binary $(TEST_BUILD)/pluvo --examples examples \
		--seconds 45 --seed 1 --out $(TEST_BUILD)/fuzz-findings

# Both ways of giving surface and soil properties: uniform cards, and mapping tables with index maps;
# then overland erosion of sand, silt and clay, a dissolved contaminant and the nine nutrients
# carried by the storm.
# Each project runs on a copy of itself under $(BUILD)/demo/, so that its outputs never land beside
# the inputs in examples/ (where the fuzzer would take them for inputs).
DEMO_DIR := $(BUILD)/demo
DEMOS := demo demo-tables demo-sediment demo-contaminant demo-nutrients
demo: all
	rm -rf $(DEMO_DIR) && mkdir -p $(DEMO_DIR)
	for d in $(DEMOS); do cp -r examples/$$d $(DEMO_DIR)/$$d || exit 1; done
	cd $(DEMO_DIR)/demo && mkdir -p out && ../../pluvo demo.prj
	cd $(DEMO_DIR)/demo-tables && ../../pluvo demo_tables.prj
	cd $(DEMO_DIR)/demo-sediment && ../../pluvo demo_sediment.prj
	cd $(DEMO_DIR)/demo-contaminant && ../../pluvo demo_contaminant.prj
	cd $(DEMO_DIR)/demo-nutrients && ../../pluvo demo_nutrients.prj
	@echo; echo "The figures README.md quotes, from these runs:"
	@echo "$(DEMO_DIR)/demo/demo.hyd (minutes, m3/s):"
	@awk '$$1 ~ /^(30|60|90|120|150|180|240|300|360)[.]00$$/' $(DEMO_DIR)/demo/demo.hyd
	@echo "$(DEMO_DIR)/demo/demo.sum:"
	@grep -E '^(date/time of peak discharge|Event peak discharge|volume of rainfall to overland|volume of infiltrated water|volume of discharge|net volume of lateral inflow|volume remaining on surface|final volume in channels|mass conservation error)' $(DEMO_DIR)/demo/demo.sum
	@echo "$(DEMO_DIR)/demo-sediment/demo_sediment.sum:"
	@grep -E '^volume (overland from lake|remaining in lakes)' $(DEMO_DIR)/demo-sediment/demo_sediment.sum

bench:
	cmake $(call generator,$(BENCH_BUILD)) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPLUVO_TESTS=OFF -DPLUVO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD)
