# A thin wrapper over scripts/: everything here can be run by hand as the README shows.
.PHONY: run test fuzz bench build clean

run:
	scripts/run

test:
	scripts/test

fuzz:
	scripts/fuzz

bench:
	scripts/bench

build:
	scripts/setup
	scripts/build release

clean:
	rm -rf build
