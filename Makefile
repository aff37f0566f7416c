# A thin wrapper over scripts/: everything here can be run by hand as the README shows.
.PHONY: run test bench build clean

run:
	scripts/run

test:
	scripts/test

bench:
	scripts/bench

build:
	scripts/setup
	scripts/build release

clean:
	rm -rf build
