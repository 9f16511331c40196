# The two commands of the README: `make run` and `make test`.
BUILD_DIR      ?= build
TEST_BUILD_DIR ?= build-test
BENCH_BUILD_DIR ?= build-bench
JOBS           ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test bench package format format-check clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/bin/pelorin

# Sanitizers, warnings as errors and the library assertions on; the suites include the format
# check and a leak canary. The benchmarks are compiled too, not run, so one that stops
# compiling fails here.
test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELORIN_SANITIZE=ON \
		-DPELORIN_WERROR=ON -DPELORIN_ASSERTIONS=ON -DPELORIN_BENCH=ON
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
	cd $(TEST_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORIN_TESTS=OFF -DPELORIN_BENCH=ON
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	sh bench/run.sh $(BENCH_BUILD_DIR)

# A .deb of the release build in $(BUILD_DIR), with the packed engine; PELORIN_ENGINE_RESOURCE=<file>
# ships that file as the engine instead.
package: build
	cd $(BUILD_DIR) && PELORIN_ENGINE_RESOURCE=$(if $(PELORIN_ENGINE_RESOURCE),$(abspath $(PELORIN_ENGINE_RESOURCE))) cpack -G DEB

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

format-check:
	sh scripts/check-format.sh

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(BENCH_BUILD_DIR)
