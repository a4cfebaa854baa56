# Developer commands: make demo | test | check | bench | sanitize
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
R ?= R
RSCRIPT ?= Rscript
BUILD := build
RLIB := $(abspath $(BUILD)/rlib)
APT_PACKAGES := cmake g++ googletest libgtest-dev libbenchmark-dev
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: demo test check bench sanitize terminal-check deps deps-system deps-r cpp-test r-install r-test clean

## What a fresh machine lacks: Debian's CMake, GoogleTest and Google Benchmark; R's testthat, cli, future, parallelly.
deps: deps-system deps-r

deps-system:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing$$missing"; \
	  $(SUDO) apt-get update -qq && $(SUDO) apt-get install -y -qq $$missing; fi

R_PACKAGES := testthat cli future parallelly
deps-r:
	@$(RSCRIPT) -e 'need <- setdiff(strsplit("$(R_PACKAGES)", " ")[[1]], rownames(installed.packages())); if (length(need)) install.packages(need, repos = "https://cloud.r-project.org")'

$(BUILD)/cpp/Makefile: CMakeLists.txt | deps-system
	cmake -S . -B $(BUILD)/cpp -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

cpp-test: $(BUILD)/cpp/Makefile
	cmake --build $(BUILD)/cpp -j $(JOBS)
	cd $(BUILD)/cpp && ZELVORA_STRESS_OUT=$(abspath $(BUILD)/cpp/stress.txt) ctest --output-on-failure -j $(JOBS)

## The package, installed into a private library inside the build folder.
r-install: deps-r
	@mkdir -p $(RLIB)
	$(R) CMD INSTALL --no-multiarch --preclean -l $(RLIB) . >$(BUILD)/r-install.log 2>&1 \
	  || { cat $(BUILD)/r-install.log; exit 1; }
	@echo "zelvora installed into $(RLIB)"

r-test: r-install
	cd tests && R_LIBS=$(RLIB) $(RSCRIPT) -e 'library(testthat); library(zelvora); test_dir("testthat", reporter = ProgressReporter$$new(show_praise = FALSE), stop_on_failure = TRUE)'

test: cpp-test r-test

## The C++ tests under AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer;
## the random argument sets must give the same results as in the plain build.
sanitize: cpp-test
	cmake -S . -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug -DZELVORA_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/sanitize -j $(JOBS)
	cd $(BUILD)/sanitize && ASAN_OPTIONS=detect_leaks=1 \
	  ZELVORA_STRESS_OUT=$(abspath $(BUILD)/sanitize/stress.txt) ctest --output-on-failure -j $(JOBS)
	cmp $(BUILD)/cpp/stress.txt $(BUILD)/sanitize/stress.txt
	@echo "Sanitized results match the plain build."

## Kernel benchmarks (Google Benchmark), then the end-to-end comparison with the
## peer packages, installed into their own library; the summary goes into README.md.
BENCH_LIB := $(abspath $(BUILD)/bench-lib)
bench: r-install | deps-system
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DZELVORA_BENCHMARKS=ON >/dev/null
	cmake --build $(BUILD)/bench -j $(JOBS) --target zelvora_bench
	$(RSCRIPT) bench/install-peers.R $(BENCH_LIB)
	$(BUILD)/bench/zelvora_bench --benchmark_filter='^BM_' --benchmark_min_time=0.05 \
	  --benchmark_out=$(BUILD)/bench/kernels.csv --benchmark_out_format=csv
	$(BUILD)/bench/zelvora_bench --benchmark_filter='^Search'
	R_LIBS=$(RLIB) ZELVORA_BENCH_LIB=$(BENCH_LIB) $(RSCRIPT) bench/compare.R \
	  --out bench/RESULTS.md --kernels $(BUILD)/bench/kernels.csv
	$(RSCRIPT) bench/splice-readme.R bench/RESULTS.md README.md

## An interactive R session under tmux: the progress bar of a long search, and Ctrl-C.
terminal-check: r-install
	sh tests/terminal/progress-bar.sh $(RLIB)

## The bundled example through the R API; the plot goes to build/interactions.png.
demo: r-install
	ZELVORA_DEMO_PNG=$(abspath $(BUILD))/interactions.png R_LIBS=$(RLIB) $(RSCRIPT) demo/interactions.R

check: deps-r
	@mkdir -p $(BUILD)/check
	cd $(BUILD)/check && $(R) CMD build --no-build-vignettes $(CURDIR) && \
	  _R_CHECK_FORCE_SUGGESTS_=false $(R) CMD check --no-manual zelvora_*.tar.gz

clean:
	rm -rf $(BUILD) src/*.o src/*/*.o src/*.so
