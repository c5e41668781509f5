# The two commands of the README. Each installs what is missing, configures and builds.
JOBS ?= $(shell nproc)
RELEASE := build/release
TESTBUILD := build/test
FUZZBUILD := build/fuzz
FUZZ_SECONDS ?= 60
DEMO_DB ?= out/demo.db

.PHONY: demo test setup release testbuild fuzz clean format

demo: release
	@scripts/demo.sh $(RELEASE) $(DEMO_DB)

test: testbuild
	cd $(TESTBUILD) && ctest --output-on-failure -j2

setup:
	@scripts/setup-debian.sh

release: setup
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVA_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS)

testbuild: setup
	cmake -S . -B $(TESTBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORVA_SANITIZE=ON -DZORVA_BENCH=OFF
	cmake --build $(TESTBUILD) -j $(JOBS)

# The fuzz targets (clang, libFuzzer) in their own build folder, each run for FUZZ_SECONDS.
fuzz: setup
	cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DZORVA_FUZZ=ON -DZORVA_TESTS=OFF -DZORVA_BENCH=OFF
	cmake --build $(FUZZBUILD) --target fuzz_targets -j $(JOBS)
	fuzz/run.sh $(FUZZBUILD) $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build out
