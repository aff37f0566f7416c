// The precompiled header's own translation unit (tests/CMakeLists.txt: test_pch);
// every test program compiles against the header it makes.
